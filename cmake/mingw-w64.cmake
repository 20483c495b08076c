# Cross-builds for 64-bit Windows with Debian's MinGW-w64. The -posix compilers
# give std::thread and std::mutex, which the win32-thread ones lack.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DRURO_WINDOWS_DEPS="$(bash scripts/windows-deps.sh)" ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RURO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RURO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RURO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RURO_MINGW_TRIPLE}-windres)

set(RURO_WINDOWS_DEPS "" CACHE PATH "Prefix with the Windows libraries that scripts/windows-deps.sh builds")
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RURO_WINDOWS_DEPS)

# Tools run on this machine; libraries, headers and packages come only from
# the MinGW sysroot and the prefix, never from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${RURO_MINGW_TRIPLE} ${RURO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The sysroot's zlib also has an import library, which FindZLIB would prefer.
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config reads the prefix's .pc files only, never /usr/lib's.
if(RURO_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${RURO_WINDOWS_DEPS}/lib/pkgconfig:${RURO_WINDOWS_DEPS}/share/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${RURO_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
