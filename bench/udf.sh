#!/usr/bin/env bash
# UDF: a genisoimage -udf bridge of ~200,000 small files, listed through its UDF
# tree against `7zz l -tUdf`.
source "$(dirname "$0")/lib.sh"
begin udf
images many-udf.iso
image="$work/many-udf.iso"
paired true \
  "ls=$cli ls -R --view udf $image" \
  "ls_json=$cli ls -R --json --view udf $image" \
  "7zz=7zz l -tUdf $image"
check list_tree "UDF listing = its source tree" "cmp <(listed $image --view udf) <(tree $work/many-plain-tree)"
