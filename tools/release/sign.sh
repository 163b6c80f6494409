#!/bin/bash
# Signs each file given (the modules and the installer) in place with a SHA-256 Authenticode signature
# (osslsigncode), when the release is given a certificate; leaves them unsigned otherwise.
#   JK_SIGN_PFX=<file.pfx>                      the certificate and key as PKCS#12, or
#   JK_SIGN_CERT=<cert.pem> JK_SIGN_KEY=<key.pem>  the certificate (chain) and key as PEM
#   JK_SIGN_PASSWORD_FILE=<file>                the password of the PKCS#12 file or of the key, read from
#                                               the file (never from the command line or the environment)
#   JK_SIGN_TIMESTAMP=<url>                     an RFC 3161 time-stamping service (optional)
# Nothing of the key or its password is printed.
set -euo pipefail
if [ -z "${JK_SIGN_PFX:-}" ] && [ -z "${JK_SIGN_CERT:-}" ]; then
  exit 0
fi
signer=(osslsigncode sign -h sha256 -n JKVARIANT)
if [ -n "${JK_SIGN_PFX:-}" ]; then
  signer+=(-pkcs12 "$JK_SIGN_PFX")
else
  [ -n "${JK_SIGN_KEY:-}" ] || { echo "sign.sh: JK_SIGN_CERT needs JK_SIGN_KEY" >&2; exit 1; }
  signer+=(-certs "$JK_SIGN_CERT" -key "$JK_SIGN_KEY")
fi
[ -n "${JK_SIGN_PASSWORD_FILE:-}" ] && signer+=(-readpass "$JK_SIGN_PASSWORD_FILE")
[ -n "${JK_SIGN_TIMESTAMP:-}" ] && signer+=(-ts "$JK_SIGN_TIMESTAMP")
for file in "$@"; do
  rm -f "$file.signed"
  # osslsigncode's own messages name files and options only; they stay out of the log on success.
  if ! out=$("${signer[@]}" -in "$file" -out "$file.signed" 2>&1); then
    echo "sign.sh: signing $file failed:" >&2
    echo "$out" >&2
    rm -f "$file.signed"
    exit 1
  fi
  mv "$file.signed" "$file"
  echo "signed $(basename "$file")"
done
