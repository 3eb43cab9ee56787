# Run after the page is linked: emscripten's file packager gives the data package a random id
# (kept for a preload cache the page does not use), so two builds of the same page would
# differ in it. The id becomes one made from the package's own bytes.
#   cmake -DSCRIPT=vexaline.js -DDATA=vexaline.data -P stable_package_id.cmake
file(READ "${SCRIPT}" text)
file(SHA256 "${DATA}" hash)
string(SUBSTRING "${hash}" 0 8 a)
string(SUBSTRING "${hash}" 8 4 b)
string(SUBSTRING "${hash}" 12 4 c)
string(SUBSTRING "${hash}" 16 4 d)
string(SUBSTRING "${hash}" 20 12 e)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${a}-${b}-${c}-${d}-${e}\"" stable "${text}")
if(NOT stable STREQUAL text)
  file(WRITE "${SCRIPT}" "${stable}")
endif()
