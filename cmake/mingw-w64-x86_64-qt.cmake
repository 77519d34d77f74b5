# Cross build of the whole program for 64-bit Windows against the static toolchain that
# tools/build_windows.sh makes (Qt 6 qtbase and Qt SVG, OpenSSL's libcrypto, nlohmann's headers).
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64-qt.cmake
#
# VANTOREL_WIN64_PREFIX: the toolchain's folder (a CMake variable, or else the environment variable of
# the same name); without either it is the folder `bash tools/build_windows.sh --print-prefix` prints.
# The toolchain is complete when <prefix>/.complete exists.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

if(NOT VANTOREL_WIN64_PREFIX)
    if(DEFINED ENV{VANTOREL_WIN64_PREFIX})
        set(VANTOREL_WIN64_PREFIX "$ENV{VANTOREL_WIN64_PREFIX}")
    else()
        execute_process(
            COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/build_windows.sh --print-prefix
            OUTPUT_VARIABLE VANTOREL_WIN64_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(VANTOREL_WIN64_PREFIX "${VANTOREL_WIN64_PREFIX}" CACHE PATH "Static Windows toolchain folder")
endif()
if(NOT EXISTS "${VANTOREL_WIN64_PREFIX}/.complete")
    message(FATAL_ERROR "No complete Windows toolchain in ${VANTOREL_WIN64_PREFIX}: run tools/build_windows.sh")
endif()
# The checks CMake compiles on its own read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOREL_WIN64_PREFIX)

# Only the toolchain folder and mingw's own run-time are searched, never the host's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH "${VANTOREL_WIN64_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${VANTOREL_WIN64_PREFIX}")

# Qt's build tools (moc, rcc, uic) are the host's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

set(OPENSSL_ROOT_DIR "${VANTOREL_WIN64_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
