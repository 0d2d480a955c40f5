# MPFR and GMP, the exact arithmetic that the exactness tests and the fuzz targets check
# against, as one imported target: MPFR::MPFR. Include it where it is needed; the lookup
# is made once.
include_guard(GLOBAL)

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_path(GMP_INCLUDE_DIR gmp.h)
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
if(NOT MPFR_INCLUDE_DIR OR NOT GMP_INCLUDE_DIR OR NOT MPFR_LIBRARY OR NOT GMP_LIBRARY)
  message(FATAL_ERROR "The exactness tests and the fuzz targets need MPFR and GMP "
                      "(Debian: apt-get install libmpfr-dev libgmp-dev); found mpfr.h in '${MPFR_INCLUDE_DIR}', "
                      "gmp.h in '${GMP_INCLUDE_DIR}', libraries '${MPFR_LIBRARY}' and '${GMP_LIBRARY}'")
endif()

add_library(MPFR::MPFR UNKNOWN IMPORTED GLOBAL)
set_target_properties(MPFR::MPFR PROPERTIES
  IMPORTED_LOCATION ${MPFR_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${MPFR_INCLUDE_DIR};${GMP_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES ${GMP_LIBRARY})
