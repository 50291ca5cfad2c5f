# 32-bit Windows (cmake/mingw-i686.cmake): wisefft.dll imports the host's operations from
# Idl32.dll by ordinal and exports IDL_Load alone; the stand-in host becomes that Idl32.dll;
# tests run under Wine in a prefix inside the build tree.

# The import library made from host/idl32.def: references by ordinal, no names.
set(WISEFFT_IDL32_IMPORT ${CMAKE_BINARY_DIR}/import/libidl32.a)
add_custom_command(OUTPUT ${WISEFFT_IDL32_IMPORT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/import
  COMMAND ${CMAKE_DLLTOOL} -d ${PROJECT_SOURCE_DIR}/host/idl32.def -l ${WISEFFT_IDL32_IMPORT}
  DEPENDS ${PROJECT_SOURCE_DIR}/host/idl32.def
  COMMENT "Import library for Idl32.dll")
add_custom_target(idl32_import DEPENDS ${WISEFFT_IDL32_IMPORT})
add_dependencies(wisefft idl32_import)
target_link_libraries(wisefft PRIVATE ${WISEFFT_IDL32_IMPORT})
# The module's floating point as FFTW's (scripts/build-fftw2): SSE2, or x87 for processors
# without it.
if(WISEFFT_FFTW_TARGET STREQUAL "win32-sse2")
  target_compile_options(wisefft PRIVATE -msse2 -mfpmath=sse)
endif()
# Only what is marked dllexport (IDL_Load) leaves the DLL; nothing is exported automatically.
target_link_options(wisefft PRIVATE -Wl,--exclude-all-symbols -Wl,--exclude-libs,ALL)

# The stand-in host as Idl32.dll: the operations at their ordinals, from the same .def file
# the module's import library comes from, and everything else in the library for the
# programs linked against it, but none of the static runtime inside it (ld already leaves
# out libgcc, libstdc++ and the MinGW libraries).
target_sources(minihost_lib PRIVATE host/idl32.def)
set_target_properties(minihost_lib PROPERTIES OUTPUT_NAME Idl32 PREFIX "" IMPORT_PREFIX "lib")
target_link_options(minihost_lib PRIVATE -Wl,--export-all-symbols
  -Wl,--exclude-libs,libgcc_eh.a:libpthread.a:libwinpthread.a)

# Programs run under Wine, in a prefix of this build's own.
set(WISEFFT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run;${WISEFFT_WINEPREFIX})
# Made while building, so that the first test run does not wait for it.
add_custom_command(OUTPUT ${WISEFFT_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
  COMMENT "Wine prefix ${WISEFFT_WINEPREFIX}")
add_custom_target(wineprefix ALL DEPENDS ${WISEFFT_WINEPREFIX}/system.reg)
# Test lists are read when the tests run, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest built for the target from Debian's sources, under the names find_package gives.
if(WISEFFT_TESTS)
  set(WISEFFT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${WISEFFT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "")  # not under our -Werror
  endforeach()
  add_library(GTest::GTest ALIAS gtest)
  add_library(GTest::Main ALIAS gtest_main)
  file(WRITE ${CMAKE_BINARY_DIR}/gtest-config/GTestConfig.cmake
    "# The GTest targets are built in this tree (cmake/win32.cmake).\nset(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${CMAKE_BINARY_DIR}/gtest-config CACHE PATH "" FORCE)
endif()

# The distribution: wisefft-<version>-win32.zip with the DLL (without debug information),
# its description file, the README and the licence, all at the top of the archive.
set(WISEFFT_ZIP ${CMAKE_BINARY_DIR}/wisefft-${PROJECT_VERSION}-win32.zip)
set(WISEFFT_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
set(WISEFFT_ZIP_DOCS ${PROJECT_SOURCE_DIR}/LICENSE)
set(WISEFFT_ZIP_FILES wisefft.dll wisefft.dlm LICENSE)
if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  list(APPEND WISEFFT_ZIP_DOCS ${PROJECT_SOURCE_DIR}/README.md)
  list(APPEND WISEFFT_ZIP_FILES README.md)
endif()
add_custom_command(OUTPUT ${WISEFFT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WISEFFT_ZIP_DIR} ${WISEFFT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WISEFFT_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wisefft> ${CMAKE_BINARY_DIR}/wisefft.dlm
          ${WISEFFT_ZIP_DOCS} ${WISEFFT_ZIP_DIR}
  COMMAND ${CMAKE_STRIP} --strip-debug ${WISEFFT_ZIP_DIR}/wisefft.dll
  COMMAND ${CMAKE_COMMAND} -E chdir ${WISEFFT_ZIP_DIR}
          ${CMAKE_COMMAND} -E tar cf ${WISEFFT_ZIP} --format=zip -- ${WISEFFT_ZIP_FILES}
  DEPENDS wisefft ${CMAKE_BINARY_DIR}/wisefft.dlm ${WISEFFT_ZIP_DOCS}
  COMMENT "Packing ${WISEFFT_ZIP}")
add_custom_target(win32_zip ALL DEPENDS ${WISEFFT_ZIP})
