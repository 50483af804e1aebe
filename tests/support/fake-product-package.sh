#!/bin/sh
# Stands in for a product's installer package. Run as: <package> /S -path= <installDir> -language=<Name>
# It records its arguments, installs a product executable that records each start, and after a short
# delay (FAKE_PACKAGE_DELAY seconds, default 1) writes the completion marker the installer waits for.
# Ways real packages go wrong or take their time: FAKE_PACKAGE_EXIT=<code> ends with that code at once,
# installing nothing; FAKE_PACKAGE_NO_PRODUCT=1 writes the marker without installing the product;
# FAKE_PACKAGE_HANDOFF=1 ends with 0 at once and leaves the install to a process of its own.
app_name='@APP_NAME@'
marker_path='@MARKER_PATH@'

install_dir=$3
if [ -z "$install_dir" ]; then
    echo "fake package: no install folder given" >&2
    exit 2
fi
mkdir -p "$install_dir" || exit 3
: > "$install_dir/installer-args.txt"
for arg in "$@"; do
    printf '%s\n' "$arg" >> "$install_dir/installer-args.txt"
done
# The signals it was started with ignored (a mask in hexadecimal): a program's start leaves them so.
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > "$install_dir/installer-ignored-signals.txt"
if [ "$#" -ne 4 ] || [ "$1" != "/S" ] || [ "$2" != "-path=" ]; then
    echo "fake package: unexpected arguments" >&2
    exit 2
fi
case "$4" in
    -language=?*) ;;
    *) echo "fake package: no language given" >&2; exit 2 ;;
esac

if [ -n "$FAKE_PACKAGE_EXIT" ]; then
    exit "$FAKE_PACKAGE_EXIT"
fi

install_product() {
    if [ -z "$FAKE_PACKAGE_NO_PRODUCT" ]; then
        product="$install_dir/$app_name.exe"
        cat > "$product" <<'PRODUCT'
#!/bin/sh
printf 'started%s\n' "$(for arg in "$@"; do printf ' %s' "$arg"; done)" >> "$(dirname "$0")/product-starts.txt"
PRODUCT
        chmod 755 "$product" || exit 3
    fi
    sleep "${FAKE_PACKAGE_DELAY:-1}"
    mkdir -p "$(dirname "$marker_path")" && : > "$marker_path"
}

if [ -n "$FAKE_PACKAGE_HANDOFF" ]; then
    install_product </dev/null >/dev/null 2>&1 &
    exit 0
fi
install_product
