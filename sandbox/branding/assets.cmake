# Writes OUTPUT: the branding files under SOURCE_DIR (<uid>/<name>) as byte strings of
# the sandbox (branding_files.cpp). Run by the build whenever one of them changes.
file(GLOB assets RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/*)
set(body "// Generated from sandbox/branding/ by assets.cmake: edit those files.\n#include <cstddef>\n\nnamespace seo5::sandbox {\n\nstruct BrandingAsset {\n  const char* path;\n  const char* bytes;\n  size_t size;\n};\n\nextern const BrandingAsset kBrandingAssets[];\nextern const size_t kBrandingAssetCount;\n\nconst BrandingAsset kBrandingAssets[] = {\n")
set(count 0)
foreach(asset ${assets})
  file(READ ${SOURCE_DIR}/${asset} hex HEX)
  file(SIZE ${SOURCE_DIR}/${asset} size)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND body "    {\"${asset}\", \"${escaped}\", ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\nconst size_t kBrandingAssetCount = ${count};\n\n}  // namespace seo5::sandbox\n")
file(WRITE ${OUTPUT} "${body}")
