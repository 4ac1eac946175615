# Writes the back-end tree's manifest:
#   cmake -DTREE=<back-end folder> -DMANIFEST=<file> [-DVERSION=<text>] -P TreeHash.cmake
#
# tree_hash identifies the shipped files by name and content and nothing else (not dates,
# not modes), so the same build gives the same hash wherever it is unpacked. It is the
# SHA-256 of one line "<SHA-256 of the file>  <path inside TREE>\n" per file, sorted by
# path bytes, leaving out the manifest itself and an install marker. The same value from a
# shell, for checking a package by hand:
#   cd TREE && find . -type f ! -path ./build_manifest.json ! -name .installed -printf '%P\n' \
#     | LC_ALL=C sort | xargs -r -d '\n' sha256sum | sha256sum
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED TREE OR NOT IS_DIRECTORY "${TREE}" OR NOT DEFINED MANIFEST)
  message(FATAL_ERROR "usage: cmake -DTREE=<folder> -DMANIFEST=<file> [-DVERSION=<text>] -P TreeHash.cmake")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${TREE}" "${TREE}/*")
list(REMOVE_ITEM files "build_manifest.json")
list(FILTER files EXCLUDE REGEX "(^|/)\\.installed$")
list(SORT files)

set(lines "")
foreach(file IN LISTS files)
  file(SHA256 "${TREE}/${file}" digest)
  string(APPEND lines "${digest}  ${file}\n")
endforeach()
string(SHA256 tree_hash "${lines}")

string(JSON json SET "{}" tree_hash "\"${tree_hash}\"")
if(DEFINED VERSION AND NOT VERSION STREQUAL "")
  string(JSON json SET "${json}" version "\"${VERSION}\"")
endif()
file(WRITE "${MANIFEST}" "${json}\n")
