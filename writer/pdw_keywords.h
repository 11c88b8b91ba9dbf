/* pdw: the keyword texts that the writer's keyword interfaces take, shared
 * by the writer and its callers (stamps, text and image items): parameter
 * names of pdw_set_parameter and pdw_get_parameter, colour keywords of
 * pdw_set_color, border styles, link destinations and image options.
 * Keywords are compared exactly (letter case counts). Included by
 * writer/pdw.h. */
#ifndef PDW_KEYWORDS_H
#define PDW_KEYWORDS_H

/* Parameters that pdw_set_parameter sets. */
#define PDW_PARAM_COMPRESSION "compress"          /* deflate level 0 (none) to 9 */
#define PDW_PARAM_REAL_PRECISION "floatdigits"    /* decimals of written reals, 3 to 6 */
#define PDW_PARAM_PAGE_WIDTH "pagewidth"          /* of the open page, points */
#define PDW_PARAM_PAGE_HEIGHT "pageheight"        /* of the open page, points */
#define PDW_PARAM_PAGE_EFFECT_VALUE "duration"    /* value of the page transition */
#define PDW_PARAM_TEXT_DECORATION "textunderline" /* 1: shown strings are underlined */
/* The four values (llx, lly, urx, ury) of the open page's optional boxes. */
#define PDW_PARAM_CROP_BOX_LLX "cropbox_llx"
#define PDW_PARAM_CROP_BOX_LLY "cropbox_lly"
#define PDW_PARAM_CROP_BOX_URX "cropbox_urx"
#define PDW_PARAM_CROP_BOX_URY "cropbox_ury"
#define PDW_PARAM_BLEED_BOX_LLX "bleedbox_llx"
#define PDW_PARAM_BLEED_BOX_LLY "bleedbox_lly"
#define PDW_PARAM_BLEED_BOX_URX "bleedbox_urx"
#define PDW_PARAM_BLEED_BOX_URY "bleedbox_ury"
#define PDW_PARAM_TRIM_BOX_LLX "trimbox_llx"
#define PDW_PARAM_TRIM_BOX_LLY "trimbox_lly"
#define PDW_PARAM_TRIM_BOX_URX "trimbox_urx"
#define PDW_PARAM_TRIM_BOX_URY "trimbox_ury"
#define PDW_PARAM_ART_BOX_LLX "artbox_llx"
#define PDW_PARAM_ART_BOX_LLY "artbox_lly"
#define PDW_PARAM_ART_BOX_URX "artbox_urx"
#define PDW_PARAM_ART_BOX_URY "artbox_ury"
/* Text state: set and read back. Horizontal scaling is in percent. */
#define PDW_PARAM_LEADING "leading"
#define PDW_PARAM_TEXT_RISE "textrise"
#define PDW_PARAM_HORIZONTAL_SCALING "horizscaling"
#define PDW_PARAM_RENDER_MODE "textrendering"
#define PDW_PARAM_CHAR_SPACING "charspacing"
#define PDW_PARAM_WORD_SPACING "wordspacing"

/* Values that pdw_get_parameter reads back. */
#define PDW_PARAM_TEXT_X "textx" /* the text position */
#define PDW_PARAM_TEXT_Y "texty"
#define PDW_PARAM_FONT "font"          /* current font index, -1 none */
#define PDW_PARAM_FONT_SIZE "fontsize" /* current font size */
#define PDW_PARAM_CURRENT_X "currentx" /* the current point of the path */
#define PDW_PARAM_CURRENT_Y "currenty"
/* Of the font whose index is the modifier, in em. */
#define PDW_PARAM_CAP_HEIGHT "capheight"
#define PDW_PARAM_ASCENDER "ascender"
#define PDW_PARAM_DESCENDER "descender"
/* Of the open image whose index is the modifier: size in pixels and the
 * horizontal and vertical resolution. */
#define PDW_PARAM_IMAGE_WIDTH "imagewidth"
#define PDW_PARAM_IMAGE_HEIGHT "imageheight"
#define PDW_PARAM_IMAGE_X_RESOLUTION "resx"
#define PDW_PARAM_IMAGE_Y_RESOLUTION "resy"
/* The library's version numbers (read back as 0). */
#define PDW_PARAM_VERSION_MAJOR "major"
#define PDW_PARAM_VERSION_MINOR "minor"
#define PDW_PARAM_VERSION_REVISION "revision"

/* Colour keywords of pdw_set_color: which colour, and its space. */
#define PDW_COLOR_KEY_FILL "fill"
#define PDW_COLOR_KEY_STROKE "stroke"
#define PDW_COLOR_KEY_BOTH "both"
#define PDW_SPACE_KEY_GRAY "gray"
#define PDW_SPACE_KEY_RGB "rgb"
#define PDW_SPACE_KEY_CMYK "cmyk"
#define PDW_SPACE_KEY_SPOT "spot"
#define PDW_SPACE_KEY_PATTERN "pattern"

/* Border styles of pdw_set_border_style (null: solid). */
#define PDW_BORDER_KEY_SOLID "solid"
#define PDW_BORDER_KEY_DASHED "dashed"

/* Destinations of page links (null: PDW_DEST_KEY_RETAIN for a page of this
 * document, PDW_DEST_KEY_FIT_PAGE for a page of another file): the page
 * with the view's position and zoom kept, the whole page, its width, its
 * height, its contents' bounding box. */
#define PDW_DEST_KEY_RETAIN "retain"
#define PDW_DEST_KEY_FIT_PAGE "fitpage"
#define PDW_DEST_KEY_FIT_WIDTH "fitwidth"
#define PDW_DEST_KEY_FIT_HEIGHT "fitheight"
#define PDW_DEST_KEY_FIT_BBOX "fitbbox"

/* Options of pdw_open_image: its options argument, with its page argument
 * as the option's value. Each option names the formats that take it; for
 * another text (or an option of another format) TIFF, JPEG and PNG refuse
 * the image (reported, code 9), GIF reports it and opens the image all the
 * same. */
/* TIFF: page is the page (directory) number, from 1. */
#define PDW_IMAGE_OPTION_PAGE "page"
/* TIFF, PNG: the image (1 component of 1 bit) is a stencil mask, which
 * PDW_IMAGE_OPTION_MASK can name. */
#define PDW_IMAGE_OPTION_STENCIL "mask"
/* TIFF, JPEG, GIF, PNG: page is the index of an open stencil mask that
 * masks the image (below 0: none); a TIFF image so masked must be one
 * strip. */
#define PDW_IMAGE_OPTION_MASK "maskby"
/* TIFF, JPEG, PNG: the samples of a 1-component image are tints of the
 * separation whose colour-space index (pdw_add_colorspace) page is. */
#define PDW_IMAGE_OPTION_SEPARATION "colorant"
/* TIFF: the samples are inverted. */
#define PDW_IMAGE_OPTION_INVERT "invert"
/* GIF, PNG: the colour key turned round: the file's transparent colour is
 * not made a colour-key mask, and a file that names none gets a key of
 * zeros (index 0, or black, transparent). */
#define PDW_IMAGE_OPTION_COLOR_KEY "nocolorkey"
/* Every format: changes nothing (the file's own transparency is applied
 * anyway); reported (code 3) in a document of PDF 1.2 or before, which
 * holds no masks. */
#define PDW_IMAGE_OPTION_MASKED "masked"

#endif /* PDW_KEYWORDS_H */
