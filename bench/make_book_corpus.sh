#!/bin/bash
# The end-to-end harness's 2000-page book as the archive kinds read beside ZIP, each a corpus of
# its own for ../shared/bench/viewer_latency.py (its first_zip and next_zip tests).
#
#   make_book_corpus.sh CORPUS OUT
#
# CORPUS is a corpus made by ../shared/bench/make_corpus.sh with its zip part. OUT/<kind>/ gets
# the book and a manifest naming it where the harness looks for its ZIP book, pages in the
# ZIP's order with the ZIP's colours:
#   cb7-solid  7z, LZMA at level 1, one solid block
#   cb7        7z, LZMA at level 1, a block per page
#   cbt        plain tar
set -euo pipefail
corpus=${1:?usage: make_book_corpus.sh CORPUS OUT}
out=${2:?usage: make_book_corpus.sh CORPUS OUT}
book=$corpus/pages_deflate.zip
[ -f "$book" ] || { echo "no $book: make the corpus's zip part first" >&2; exit 1; }
pages=$(mktemp -d "${TMPDIR:-/tmp}/book_pages.XXXXXX")
trap 'rm -rf "$pages"' EXIT
unzip -q "$book" -d "$pages"
# The entries in the ZIP's own order.
unzip -Z1 "$book" | grep -v '/$' >"$pages.list"
trap 'rm -rf "$pages" "$pages.list"' EXIT

write_manifest() { # KIND FILE
    /usr/bin/python3 - "$corpus/manifest.json" "$out/$1/manifest.json" "$2" <<'EOF'
import json, sys
source, target, name = sys.argv[1:]
manifest = json.load(open(source))
zip_part = dict(manifest["zip"])
zip_part["deflate"] = zip_part["stored"] = name
json.dump({"version": manifest["version"], "palette": manifest["palette"], "zip": zip_part},
          open(target, "w"))
EOF
}

for kind in cb7-solid cb7 cbt; do
    mkdir -p "$out/$kind"
    rm -f "$out/$kind"/book.*
    case $kind in
    cb7-solid) file=book.cb7; (cd "$pages" && 7z a -bd -t7z -mx1 -ms=on "$out/$kind/$file" @"$pages.list" >/dev/null) ;;
    cb7) file=book.cb7; (cd "$pages" && 7z a -bd -t7z -mx1 -ms=off "$out/$kind/$file" @"$pages.list" >/dev/null) ;;
    cbt) file=book.cbt; bsdtar -cf "$out/$kind/$file" -C "$pages" -T "$pages.list" ;;
    esac
    write_manifest "$kind" "$file"
    echo "$kind: $(du -h "$out/$kind/$file" | cut -f1)"
done
