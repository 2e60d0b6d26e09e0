#!/bin/bash
# How long tavik-pack takes for a project of 100 MiB (ten files of 10 MiB),
# against copying the same bytes with cp, same machine, same run; the output
# and its copy go to the same file system. Usage: bench/pack.sh [runs]
# (after build.sh; PACKER names another packer, by default the built one)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/common.sh"
runs=${1:-5}
work=$repo/build/bench/pack
rm -rf "$work" && mkdir -p "$work/files"
embed=""
for i in $(seq 1 10); do
    head -c $((10 * 1024 * 1024)) /dev/urandom > "$work/files/part$i.bin"
    embed+="\"files/part$i.bin\", "
done
cat > "$work/project.toml" <<TOML
[application]
main_class = "com.example.Main"
executable_kind = "gui"
[files]
embed = [ ${embed%, } ]
TOML
packer=${PACKER:-$repo/build/host/tools/pack/tavik-pack}
template=$repo/build/win64/launcher/win/launcher.exe
ms_now() { echo $(( $(date +%s%N) / 1000000 )); }

pack=(); copy=()
for run in $(seq 1 "$runs"); do
    rm -f "$work/app.exe" "$work/copy.bin"
    start=$(ms_now)
    "$packer" --runtime-jar "$repo/build/host/java/tavik-runtime.jar" "$template" "$work/project.toml" "$work/app.exe"
    pack+=($(( $(ms_now) - start )))
    start=$(ms_now)
    cat "$template" "$work"/files/part*.bin > "$work/copy.bin"
    copy+=($(( $(ms_now) - start )))
done
mp=$(median "${pack[@]}"); mc=$(median "${copy[@]}")
echo "pack ms: ${pack[*]}"
echo "copy ms: ${copy[*]}"
echo "median pack $mp ms ($(awk -v t="$mp" 'BEGIN {printf "%.0f", 100*1000/t}') MiB/s), median copy $mc ms, ratio $(awk -v a="$mp" -v b="$mc" 'BEGIN {printf "%.2f", a/b}')"
