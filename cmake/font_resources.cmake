# Writes sheaf.res, the writer's resource configuration, into a folder. It
# lists the font files of the Debian packages that scripts/setup installs:
# fonts-urw-base35 (Type 1 metrics and outlines, keyed by font name, which is
# each file's name) and fonts-dejavu-core and fonts-liberation2 (TrueType,
# keyed by PostScript name: the file's name without "-Regular"),
# fonts-ipafont-gothic and fonts-unfonts-core (CJK TrueType, keyed by the
# file's name: "ipag", "UnDotum"), and the CFF OpenType faces of
# fonts-urw-base35, keyed by the file's whole name ("NimbusSans-Regular.otf",
# since the Type 1 face has the bare name). Fonts that
# are not installed are not listed; the file is rewritten only when it
# changes.
set(SHEAF_TYPE1_FONT_FOLDERS /usr/share/fonts/type1/urw-base35)
set(SHEAF_TRUETYPE_FONT_FOLDERS
    /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/liberation2
    /usr/share/fonts/opentype/ipafont-gothic /usr/share/fonts/truetype/unfonts-core)
set(SHEAF_OPENTYPE_FONT_FOLDERS /usr/share/fonts/opentype/urw-base35)

# Appends one section of entries "name=file" for the files of a folder that
# end in extension; strip is removed from the end of each name.
function(sheaf_font_section out category folder extension strip)
  file(GLOB files ${folder}/*${extension})
  if(NOT files)
    return()
  endif()
  set(text "${${out}}${category}\n")
  foreach(file ${files})
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "${extension}$" "" key ${name})
    if(strip)
      string(REGEX REPLACE "${strip}$" "" key ${key})
    endif()
    string(APPEND text "${key}=${name}\n")
  endforeach()
  set(${out} "${text}.\n" PARENT_SCOPE)
endfunction()

function(sheaf_write_font_resources)
  set(text "% The writer's font resources, written by the build: edits are lost.\n.\n")
  foreach(folder ${SHEAF_TYPE1_FONT_FOLDERS})
    string(APPEND text "/${folder}\n")
    sheaf_font_section(text FontAFM ${folder} ".afm" "")
    sheaf_font_section(text FontOutline ${folder} ".t1" "")
  endforeach()
  foreach(folder ${SHEAF_TRUETYPE_FONT_FOLDERS})
    string(APPEND text "/${folder}\n")
    sheaf_font_section(text FontOutline ${folder} ".ttf" "-Regular")
  endforeach()
  foreach(folder ${SHEAF_OPENTYPE_FONT_FOLDERS})
    file(GLOB files ${folder}/*.otf)
    if(files)
      string(APPEND text "/${folder}\nFontOutline\n")
      foreach(file ${files})
        get_filename_component(name ${file} NAME)
        string(APPEND text "${name}=${name}\n")
      endforeach()
      string(APPEND text ".\n")
    endif()
  endforeach()
  foreach(destination ${ARGN})
    file(CONFIGURE OUTPUT ${destination}/sheaf.res CONTENT "${text}" @ONLY)
  endforeach()
endfunction()
