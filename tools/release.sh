#!/bin/bash
# Builds the modules of both bitnesses and makes the release in build/win64/:
#   JKVARIANT-<version>.zip x64\ and x86\ with the optimised, stripped modules (the build trees keep
#                           the unstripped ones), the samples, the README and register.cmd /
#                           unregister.cmd;
#   JKVARIANT-<version>.msi the per-machine installer of both pairs (msiexec /i JKVARIANT-<version>.msi).
# Given a certificate, both modules of each bitness and the installer are signed (SHA-256
# Authenticode, tools/release/sign.sh); otherwise they are not:
#   JK_SIGN_PFX=<file.pfx> JK_SIGN_PASSWORD_FILE=<file>       a PKCS#12 file and its password's file
#   JK_SIGN_CERT=<cert.pem> JK_SIGN_KEY=<key.pem>             PEM certificate and key (JK_SIGN_PASSWORD_FILE
#                                                             when the key has a password)
#   JK_SIGN_TIMESTAMP=<url>                                   an RFC 3161 time-stamping service
#   JK_JOBS=<n>  parallel build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${JK_JOBS:-$(nproc)}
# The 32-bit pair is built by a nested build of the win32 tree, which takes its jobs from here.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
done
cmake --build --preset win32 -j "$jobs" --target JKVARIANT jksd7
# The modules are staged anew, so that they are signed, or not, as this run asks.
rm -f build/win64/release/modules.staged
cmake --build --preset win64 -j "$jobs" --target release
ls -l build/win64/JKVARIANT-*.zip build/win64/JKVARIANT-*.msi
