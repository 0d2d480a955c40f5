# Builds go to a folder of their own (see CMakePresets.json), never into the sources.
# Included before project(), so it compares the top-level folders.
if(CMAKE_SOURCE_DIR STREQUAL CMAKE_BINARY_DIR)
  message(FATAL_ERROR "In-source builds are not supported: use a preset, e.g. cmake --workflow --preset test")
endif()
