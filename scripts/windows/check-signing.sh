#!/usr/bin/env bash
# Checks the signing of the Windows packages with a throwaway certificate:
#
#   bash scripts/windows/check-signing.sh BUILD_DIR
#
# In a Windows build folder that scripts/windows/test.sh has built and packaged: first that the
# packages made without a certificate carry no signature; then it makes a self-signed
# code-signing certificate and key with openssl, configures the build with them
# (VANTREL_SIGN_CERT, VANTREL_SIGN_KEY), packages again (zip, NSIS installer, MSI) and checks with
# "osslsigncode verify" against that certificate that the program and its guard in the zip and in
# the MSI, the installer and the MSI itself are signed with SHA-256 and without a time stamp, as
# none was configured. Afterwards the build is configured without a certificate again and the
# unsigned packages are made anew. Needs no wine.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-signing.XXXXXX")
restore() {
    local status=$?
    cmake -U 'VANTREL_SIGN_*' "-DVANTREL_SIGN_CERT=" "-DVANTREL_SIGN_KEY=" "$build" >/dev/null || status=1
    (cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null) || status=1
    cmake --build "$build" --target msi >/dev/null || status=1
    rm -rf "$work"
    exit "$status"
}
fail() {
    echo "FAIL!  : $*" >&2
    exit 1
}
pass() { echo "PASS   : $*"; }

zip=$(ls "$build"/vantrel-avi-converter-*-win64.zip)
installer=$(ls "$build"/vantrel-avi-converter-*-win64.exe)
msi=$(ls "$build"/vantrel-avi-converter-*-win64.msi)

# verify FILE: osslsigncode's report of FILE's signature against the throwaway certificate.
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" 2>&1; }

# Taken out of the zip and the MSI: the program and its guard, as they were packaged.
unpack() {
    rm -rf "$work/zip" "$work/msi"
    unzip -q "$zip" -d "$work/zip"
    mkdir -p "$work/msi"
    (cd "$work/msi" && msiextract "$msi" >/dev/null)
    find "$work/zip" "$work/msi" -type f \( -name vantrel-avi-converter.exe -o \
        -name vantrel-encoder-guard.exe \) | sort
}

# --- Without a certificate: nothing signed ---------------------------------------------------

grep -q '^VANTREL_SIGN_CERT:FILEPATH=$' "$build/CMakeCache.txt" ||
    fail "$build is configured with a certificate already"
mapfile -t inner < <(unpack)
((${#inner[@]} == 4)) || fail "expected the program and its guard in the zip and the MSI: ${inner[*]}"
for f in "$installer" "$msi" "${inner[@]}"; do
    ! verify "$f" >"$work/verify.log" || fail "signed without a certificate: $f"
done
pass "without a certificate nothing is signed: the installer, the MSI, the program and its guard"

# --- With a throwaway certificate -------------------------------------------------------------

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vantrel test signing" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
trap restore EXIT
cmake "-DVANTREL_SIGN_CERT=$work/cert.pem" "-DVANTREL_SIGN_KEY=$work/key.pem" \
    "-DVANTREL_SIGN_TIMESTAMP_URL=" "$build" >/dev/null
rm -f "$zip" "$installer" "$msi"
(cd "$build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
cmake --build "$build" --target msi >/dev/null
mapfile -t inner < <(unpack)
((${#inner[@]} == 4)) || fail "expected the program and its guard in the zip and the MSI: ${inner[*]}"
for f in "$installer" "$msi" "${inner[@]}"; do
    name=${f#"$work"/}
    verify "$f" >"$work/verify.log" || fail "$name does not verify: $(tail -n 5 "$work/verify.log")"
    grep -Eq 'digest algorithm *: SHA256' "$work/verify.log" || fail "$name is not signed with SHA-256"
    grep -q 'CN=Vantrel test signing' "$work/verify.log" || fail "$name is signed by someone else"
    grep -q 'Timestamp is not available' "$work/verify.log" ||
        fail "$name has a time stamp, though no server was configured"
    pass "$(basename "$f") ($name) signed with SHA-256, verified, no time stamp"
done
