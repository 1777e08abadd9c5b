# A cross build for another CPU with Debian's cross toolchains and the
# target's libraries installed beside the host's (multiarch: libfoo-dev:arm64
# under /usr/lib/aarch64-linux-gnu), no sysroot. tools/cross-check.sh uses it:
#
#   cmake -S . -B build/cross-arm64-gcc -DCMAKE_TOOLCHAIN_FILE=tools/cross/debian-multiarch.cmake \
#     -DTELLUMBO_CROSS_ARCH=arm64 -DTELLUMBO_CROSS_CC=gcc -DTELLUMBO_RUNNER_ONLY=ON
#
# TELLUMBO_CROSS_ARCH is Debian's name of the target (arm64, armhf, i386),
# TELLUMBO_CROSS_CC the compiler family (gcc or clang).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TELLUMBO_CROSS_ARCH TELLUMBO_CROSS_CC)

if(TELLUMBO_CROSS_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(_triple aarch64-linux-gnu)
  set(_multiarch aarch64-linux-gnu)
  set(_qemu qemu-aarch64)
elseif(TELLUMBO_CROSS_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR armv7l)
  set(_triple arm-linux-gnueabihf)
  set(_multiarch arm-linux-gnueabihf)
  set(_qemu qemu-arm)
elseif(TELLUMBO_CROSS_ARCH STREQUAL "i386")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(_triple i686-linux-gnu)
  set(_multiarch i386-linux-gnu)
  set(_qemu qemu-i386)
else()
  message(FATAL_ERROR "TELLUMBO_CROSS_ARCH: arm64, armhf or i386, not '${TELLUMBO_CROSS_ARCH}'")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${_multiarch})

if(TELLUMBO_CROSS_CC STREQUAL "clang")
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${_triple})
  set(CMAKE_CXX_COMPILER_TARGET ${_triple})
elseif(TELLUMBO_CROSS_CC STREQUAL "gcc")
  set(CMAKE_C_COMPILER ${_triple}-gcc)
  set(CMAKE_CXX_COMPILER ${_triple}-g++)
  # g++ notes, on armhf, every call whose passing changed in GCC 7.1: nothing
  # here is linked with code that old.
  if(TELLUMBO_CROSS_ARCH STREQUAL "armhf")
    set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
  endif()
else()
  message(FATAL_ERROR "TELLUMBO_CROSS_CC: gcc or clang, not '${TELLUMBO_CROSS_CC}'")
endif()

# Libraries and headers of the target only; programs are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${_multiarch}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_qemu})
