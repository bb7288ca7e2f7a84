# Sourced by the scripts that build for another architecture. Debian's libbacktrace, which
# libutils pulls in, needs a 7z.so of its own architecture in /usr/lib/p7zip, but only the
# host's p7zip-full can be installed there; the target's is unpacked into the build folder.
# target_p7zip BUILD_DIR ARCH: unpacks it, unless it is there, and sets p7zip_dir to the
# folder that holds its 7z.so (the package's copyright file is in its usr/share/doc).
target_p7zip() {
  local root="$1/p7zip-$2"
  if [[ ! -e "$root/usr/lib/p7zip/7z.so" ]]; then
    mkdir -p "$1/p7zip-download"
    (cd "$1/p7zip-download" && rm -f ./*.deb &&
       apt-get download -q -o APT::Sandbox::User=root "p7zip-full:$2")
    dpkg-deb -x "$1"/p7zip-download/p7zip-full_*_"$2".deb "$root"
  fi
  p7zip_dir=$root/usr/lib/p7zip
}
