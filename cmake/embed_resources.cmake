# cmake -DOUTPUT=FILE.cpp -DRESOURCES="TYPE:ID:FILE|..." -P embed_resources.cmake
# Writes the table of the program's built-in resources that win32only::LoadResourceData searches.
cmake_minimum_required(VERSION 3.21)

string(REPLACE "|" ";" resources "${RESOURCES}")
if(NOT resources)
  message(FATAL_ERROR "embed_resources: no resources")
endif()
set(arrays "")
set(rows "")
set(index 0)
foreach(resource IN LISTS resources)
  string(REGEX MATCH "^([A-Z0-9]+):([0-9]+):(.+)$" matched "${resource}")
  if(NOT matched)
    message(FATAL_ERROR "embed_resources: ${resource} is not TYPE:ID:FILE")
  endif()
  set(type ${CMAKE_MATCH_1})
  set(id ${CMAKE_MATCH_2})
  set(file ${CMAKE_MATCH_3})
  file(SIZE "${file}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "embed_resources: ${file} is empty")
  endif()
  file(READ "${file}" hex HEX)
  # Sixteen bytes to a line, each as 0xNN.
  string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "const uint8_t kResource${index}[] = {\n${hex}\n};\n")
  string(APPEND rows "    {\"${type}\", ${id}, kResource${index}, sizeof(kResource${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
  "// Made by the build from the packed resources; not to be edited.\n"
  "#include \"graphics/resource_data.h\"\n\n"
  "namespace win32only::detail {\n\n"
  "namespace {\n\n${arrays}\n}  // namespace\n\n"
  "extern const SResourceData kBuiltInResources[] = {\n${rows}};\n"
  "extern const size_t kBuiltInResourceCount = ${index};\n\n"
  "}  // namespace win32only::detail\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
