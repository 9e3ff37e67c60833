#!/usr/bin/env bash
# The signing of a release, proven without a real certificate: a throw-away CA and a code-signing
# certificate it issued are made here (openssl), the build's own packaging step signs the build's
# programs with them and packs its setup into a folder of this test, and every signature is
# verified against that CA (osslsigncode): the setup's, and that of every program and plug-in
# read back out of the setup (7-Zip), so that nothing is packed unsigned. Runs without Wine, in
# a few seconds.
#   SigningTest.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A CA, a second one that issued nothing here, and a code-signing certificate of the first in a
# PKCS#12 file whose password (with a space, and the line end a password file has) is in a file.
cat >"$work/openssl.cnf" <<'EOF'
[req]
distinguished_name = name
[name]
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
printf 'throw away\n' >"$work/password"
certificates() {
  local ca
  for ca in ca other-ca; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$ca.key" -out "$work/$ca.pem" -days 2 \
      -subj "/CN=Panelhop test $ca" -config "$work/openssl.cnf" -extensions ca || return 1
  done
  openssl req -new -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
    -subj "/CN=Tovari test signer" -config "$work/openssl.cnf" &&
    openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
      -days 2 -extfile "$work/openssl.cnf" -extensions signer -out "$work/signer.pem" &&
    openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/ca.pem" \
      -passout "file:$work/password" -out "$work/signer.p12"
}
if ! output=$(certificates 2>&1); then
  echo "FAILED: openssl made no test certificate: $output"
  exit 1
fi

# The build's packaging step, as the build runs it, with this certificate and into this folder.
settings=("$build"/installer/package-*.cmake)
if [ ! -f "${settings[0]}" ]; then
  echo "FAILED: the build has no installer/package-*.cmake (is the installer built?)"
  exit 1
fi
if ! output=$(cmake -DSETTINGS="${settings[0]}" -DOUT="$work/out" -DPKCS12="$work/signer.p12" \
  -DPASSWORD_FILE="$work/password" -P "$root/installer/Package.cmake" 2>&1); then
  echo "FAILED: the packaging step failed: $output"
  exit 1
fi
setup=$(find "$work/out" -maxdepth 1 -name '*-setup.exe')

verify() { # file, CA
  osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.log" 2>&1
}
why() { # what osslsigncode said, less the checksum lines
  grep -viE 'checksum|^$' "$work/verify.log" | paste -sd ' '
}
verify "$setup" "$work/ca.pem" || fail "the setup's signature: $(why)"
verify "$setup" "$work/other-ca.pem" && fail "the setup's signature holds for a CA that did not issue its certificate"

# What makensis packed (the programs, and the plug-ins the setup loads while it runs).
7zz x -o"$work/unpacked" "$setup" >"$work/7z.log" 2>&1 || fail "7-Zip could not unpack the setup: $(cat "$work/7z.log")"
packed=0
while IFS= read -r -d '' file; do
  packed=$((packed + 1))
  verify "$file" "$work/ca.pem" || fail "${file#"$work/unpacked/"} in the setup: $(why)"
done < <(find "$work/unpacked" -type f -print0)
for name in Switch.exe Pivra.exe PanelhopKey.exe Uninstall.exe UserStart.exe CloseRunning.exe System.dll UserInfo.dll; do
  [ -n "$(find "$work/unpacked" -name "$name")" ] || fail "the setup holds no $name"
done
echo "verified the setup and the $packed files packed in it"
exit $((failures > 0))
