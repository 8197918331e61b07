# Random values for passwords and tokens. Sourced.

# brindlet_random_hex BYTES: BYTES random bytes from /dev/urandom as lowercase
# hex, on one line without a line feed.
brindlet_random_hex() {
  head -c "$1" /dev/urandom | od -An -v -tx1 | tr -d ' \n'
}
