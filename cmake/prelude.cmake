# Builds go to a folder of their own (see CMakePresets.json), never into the sources.
if(PROJECT_SOURCE_DIR STREQUAL PROJECT_BINARY_DIR)
  message(FATAL_ERROR "In-source builds are not supported: use a preset, e.g. cmake --workflow --preset test")
endif()
