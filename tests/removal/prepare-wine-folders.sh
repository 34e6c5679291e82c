#!/bin/sh
# Lays out what the Windows tests cannot make under wine themselves:
#   prepare-wine-folders.sh FOLDER WINE_RUN WINE_PREFIX WINE_USER
# FOLDER/loop, a tree whose folder link leads back up (wine 8 makes no
# junctions, and shows a unix link to a folder as a folder), two empty
# folders that wine's dosdevices links map to the drive letters Q: and R:,
# and FOLDER/closed, an empty folder in which the wine user may not create
# (its owner's, without write permission; root's where the run is root's).
set -eu
folder=$1 wine_run=$2 prefix=$3 user=$4

rm -rf "$folder"
mkdir -p "$folder/loop/Sub" "$folder/drive-q" "$folder/drive-r"
printf 'object F: TF\r\nend\r\n' >"$folder/loop/a.dfm"
printf 'object F: TF\r\nend\r\n' >"$folder/loop/Sub/b.dfm"
ln -s .. "$folder/loop/Sub/Up"
if [ "$(id -u)" = 0 ]; then chown "$user": "$folder/drive-q" "$folder/drive-r"; fi
mkdir "$folder/closed"
chmod 0555 "$folder/closed"

# A new prefix gets its drives at wine's first start.
[ -d "$prefix/dosdevices" ] || "$wine_run" cmd /c exit >/dev/null 2>&1 || true
ln -sfn "$folder/drive-q" "$prefix/dosdevices/q:"
ln -sfn "$folder/drive-r" "$prefix/dosdevices/r:"
