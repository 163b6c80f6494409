#!/bin/bash
# The release's signing (tools/release/sign.sh) with a certificate made here and now by openssl, as a
# PKCS#12 file and as PEM certificate and key, each with its password in a file: both modules of each
# bitness and the installer get SHA-256 Authenticode signatures that osslsigncode verifies against the
# throwaway authority; their resources (the version blocks among them) are byte for byte the unsigned
# ones; the password appears in no output. Then the signed modules register and run in both script
# hosts, and the signed installer installs and uninstalls. Without a certificate nothing is signed.
#   check-signing.sh <64-bit build dir> <release name> <source dir> <64-bit runner> <32-bit runner>
set -euo pipefail
build=$1
name=$2
source=$3
run64=$4
run32=$5
stage="$build/release/$name"
msi="$build/$name.msi"
sign="$source/tools/release/sign.sh"
cmake --build "$build" --target release >/dev/null

work="$build/tests/release/sign-check"
rm -rf "$work"
mkdir -p "$work/keys"
chmod 700 "$work/keys"
trap '"$run64" --stop; rm -rf "$work/keys"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
modules=(x64/JKVARIANT.OCX x64/jksd7.dll x86/JKVARIANT.OCX x86/jksd7.dll)

# A throwaway authority and a code-signing certificate it issued; the password is random, in a file.
keys="$work/keys"
openssl rand -hex 16 >"$keys/password"
password=$(cat "$keys/password")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
  -subj "/CN=JKVARIANT test authority" 2>/dev/null
openssl req -newkey rsa:2048 -keyout "$keys/signer.key" -passout "file:$keys/password" -out "$keys/signer.csr" \
  -subj "/CN=JKVARIANT test signer" 2>/dev/null
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/signer.ext"
openssl x509 -req -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial -days 2 \
  -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
# openssl reads both passwords from one file as two lines, so the second comes from a copy.
cp "$keys/password" "$keys/password.out"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -passin "file:$keys/password" \
  -passout "file:$keys/password.out" -out "$keys/signer.pfx"

resources() { "$1-w64-mingw32-objdump" -s -j .rsrc "$2" | tail -n +4; }
prefix_of() { [[ $1 == x64/* ]] && echo x86_64 || echo i686; }

# Each form of the certificate signs copies of the modules and of the installer.
for form in pfx pem; do
  copy="$work/$form"
  mkdir -p "$copy/x64" "$copy/x86"
  for m in "${modules[@]}"; do cp "$stage/$m" "$copy/$m"; done
  cp "$msi" "$copy/$name.msi"
  files=("${modules[@]/#/$copy/}" "$copy/$name.msi")
  if [ "$form" = pfx ]; then
    out=$(JK_SIGN_PFX="$keys/signer.pfx" JK_SIGN_PASSWORD_FILE="$keys/password" "$sign" "${files[@]}" 2>&1) ||
      fail "signing with the PKCS#12 file: $out"
  else
    out=$(JK_SIGN_CERT="$keys/signer.pem" JK_SIGN_KEY="$keys/signer.key" JK_SIGN_PASSWORD_FILE="$keys/password" \
      "$sign" "${files[@]}" 2>&1) || fail "signing with the PEM files: $out"
  fi
  echo "$out"
  ! grep -qF "$password" <<<"$out" || fail "the password was printed"
  [ "$(grep -c '^signed ' <<<"$out")" -eq 5 ] || fail "not every file was signed"
  for f in "${files[@]}"; do
    verified=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$f" 2>&1) || {
      echo "$verified"; fail "$(basename "$f") ($form) does not verify"; }
    grep -q "Message digest algorithm *: SHA256" <<<"$verified" || fail "$(basename "$f") is not signed with SHA-256"
    ! grep -qF "$password" <<<"$verified" || fail "the password was printed"
  done
  for m in "${modules[@]}"; do
    p=$(prefix_of "$m")
    unsigned=$(resources "$p" "$stage/$m")
    [ "$(wc -l <<<"$unsigned")" -gt 10 ] || fail "$m shows no resources"
    [ "$unsigned" = "$(resources "$p" "$copy/$m")" ] || fail "signing changed the resources of $m"
    [ "$(python3 "$source/tools/msi/file_version.py" "$copy/$m")" = \
      "$(python3 "$source/tools/msi/file_version.py" "$stage/$m")" ] || fail "signing changed the version of $m"
  done
  # Another authority does not vouch for them.
  ! osslsigncode verify -CAfile /dev/null -in "$copy/x64/JKVARIANT.OCX" >/dev/null 2>&1 ||
    fail "a signature verified without its authority"
done
echo "signatures verified"

# Without a certificate the files stay as they are, unsigned.
mkdir -p "$work/none"
cp "$stage/x64/JKVARIANT.OCX" "$work/none/"
out=$(env -u JK_SIGN_PFX -u JK_SIGN_CERT "$sign" "$work/none/JKVARIANT.OCX")
[ -z "$out" ] && cmp -s "$stage/x64/JKVARIANT.OCX" "$work/none/JKVARIANT.OCX" || fail "signed without a certificate"
! osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/none/JKVARIANT.OCX" >/dev/null 2>&1 ||
  fail "an unsigned module verified"

# The signed modules register and run in both script hosts, and the signed installer installs them.
"$run64" --start
windows() { "$run64" winepath -w "$1" | tr -d '\r'; }
probe=$(windows "$source/tests/shell/host_probe.vbs")
tour=$(windows "$source/samples/tour.vbs")
expect_probes() {
  [ "$("$run64" cscript //nologo "$probe" | tr -d '\r')" = "AMD64: $1" ] || fail "64-bit host: not $1"
  [ "$("$run32" cscript //nologo "$probe" | tr -d '\r')" = "x86: $1" ] || fail "32-bit host: not $1"
}
ocx64=$(windows "$work/pfx/x64/JKVARIANT.OCX")
ocx32=$(windows "$work/pfx/x86/JKVARIANT.OCX")
"$run64" regsvr32 /s "$ocx64" || fail "the signed 64-bit control does not register"
"$run32" regsvr32 /s "$ocx32" || fail "the signed 32-bit control does not register"
expect_probes "control read back 42, error 0; text 42, error 0"
for run in "$run64" "$run32"; do
  "$source/tools/check-output.sh" "$source/tests/scripts/expected/tour.vbs.txt" "$run" cscript //nologo "$tour"
done
"$run64" regsvr32 /s /u "$ocx64"
"$run32" regsvr32 /s /u "$ocx32"
expect_probes "no control (error 429); no text object (error 429)"
"$run64" msiexec /i "$(windows "$work/pem/$name.msi")" /qn || fail "the signed installer does not install"
expect_probes "control read back 42, error 0; text 42, error 0"
"$run64" msiexec /x "$(windows "$work/pem/$name.msi")" /qn || fail "the signed installer does not uninstall"
expect_probes "no control (error 429); no text object (error 429)"
echo "signed release checked"
