// The options that several readers share: samples as tints of a
// separation, and a stencil mask that masks the image.
#include "writer/core/context.h"

// Takes the separation only for one-component data whose index names a separation entry of the
// colour-space table; an absent table refuses every index. The index is kept in the colour kind
// itself, so index 3 gives PDW_IMAGE_SEPARATION + 3 = 13.
int pdw_image_take_separation(PdwContext* ctx, PdwImageEntry* entry, int32_t index) {
  const PdwColorTables* t = &ctx->colors;
  if (entry->components != 1)
    return pdw_image_refuse(ctx, entry, PDW_ERR_RANGE, "a separation image of %d components",
                            entry->components);
  if (index < 0 || !t->spaces || index >= t->space_count ||
      t->spaces[index].type != PDW_COLORSPACE_SEPARATION)
    return pdw_image_refuse(ctx, entry, PDW_ERR_RANGE, "%d %s", index,
                            entry->file_name ? entry->file_name : "");
  entry->color_kind = PDW_IMAGE_SEPARATION + index;
  return 1;
}

int pdw_image_take_mask(PdwContext* ctx, PdwImageEntry* entry, int32_t index) {
  // A negative index is not an error: it clears any mask and succeeds.
  if (index < 0) {
    entry->mask_image = -1;
    return 1;
  }
  const PdwImageEntry* mask = pdw_image_in_use(ctx, index);
  // Only an open stencil written as a single band can serve as the mask.
  if (!mask || mask->color_kind != PDW_IMAGE_STENCIL || mask->band_count != 1)
    return pdw_image_refuse(ctx, entry, PDW_ERR_RANGE, "%d %s", index,
                            entry->file_name ? entry->file_name : "");
  entry->mask_image = index;
  return 1;
}
