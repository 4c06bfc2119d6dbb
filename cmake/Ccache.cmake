# Reuse one compiler cache across clones in other folders (CI builds a fresh clone):
# paths are made relative to the source tree and the working directory is not hashed.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_vyr_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_vyr_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_vyr_launcher})
endif()
