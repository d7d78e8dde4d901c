#!/usr/bin/env bash
# The Slurm stage: runs the job array of docs/render-farm.md on a one-node
# Slurm cluster that this script starts (munged, slurmctld, slurmd, all in the
# foreground of background jobs, with their configuration, state, pid and log
# files in a temporary folder) and stops again on any exit.
#  1. The guide's script renders a short sequence in three chunks; every frame
#     must be byte-identical to the same sequence rendered in one local run.
#  2. One running task of a second array is cancelled with scancel; every
#     frame left under an output's name must be whole (the same bytes as a
#     local render of that frame), and no temporary may be left behind.
# Every wait is bounded. Runs as root (the daemons need it); installs what is
# missing first (`deps.sh slurm`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMEQ_BUILD_DIR:-$root/build}"
started=$(date +%s)
[ "$(id -u)" -eq 0 ] || { echo "The Slurm stage starts cluster daemons and must run as root" >&2; exit 1; }

bash "$root/scripts/deps.sh" slurm
bash "$root/scripts/build.sh" >/dev/null
render="$build/tools/lumeq-render"

work=$(mktemp -d /tmp/lumeq-slurm.XXXXXX)
chmod 755 "$work"
conf="$work/slurm.conf"
export SLURM_CONF="$conf"
daemons=()  # pids of what this script started, stopped in reverse order
# The daemons, and the job steps that slurmd starts, carry this variable.
tag="LUMEQ_SLURM_STAGE=$work"
tagged_processes() {
    local p
    for p in /proc/[0-9]*; do
        if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$tag"; then echo "${p#/proc/}"; fi
    done
}

log_tails() {
    local f
    for f in "$work"/*.log "$work"/submit/logs/*.log; do
        [ -f "$f" ] || continue
        echo "--- $f" >&2
        tail -n 20 "$f" >&2
    done
}
stop_cluster() {
    local status=$? i pid
    if [ $status -ne 0 ]; then log_tails; fi
    if [ -n "${cluster_up:-}" ]; then
        timeout 20 scancel --full --quiet --user=root 2>/dev/null || true
        for ((i = 0; i < 40; i++)); do
            [ -z "$(timeout 10 squeue -h 2>/dev/null)" ] && break
            sleep 0.5
        done
    fi
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
        pid=${daemons[i]}
        kill -TERM "$pid" 2>/dev/null || continue
        timeout 20 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    # Job steps outlive slurmd for a moment; they carry the daemons' tag.
    for ((i = 0; i < 40; i++)); do
        [ -z "$(tagged_processes)" ] && break
        sleep 0.5
    done
    for pid in $(tagged_processes); do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.5
    if [ -n "$(tagged_processes)" ]; then
        echo "FAIL: processes of the cluster are still running: $(tagged_processes)" >&2
        status=1
    fi
    rm -rf "$work"
    exit $status
}
trap stop_cluster EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# until SECONDS DESCRIPTION COMMAND...: polls COMMAND every half second.
until_true() {
    local limit=$1 what=$2 i
    shift 2
    for ((i = 0; i < limit * 2; i++)); do
        if "$@"; then return 0; fi
        sleep 0.5
    done
    echo "FAIL: timed out after $limit s waiting for $what" >&2
    return 1
}
port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
    local p
    for p in $(shuf -i 20000-60000 -n 50); do
        if port_is_free "$p"; then echo "$p"; return 0; fi
    done
    return 1
}

# Authentication: a munge daemon of our own with a fresh key.
mkdir -m 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
chown munge:munge "$work/munge" "$work/munge/munge.key" 2>/dev/null || true
env "$tag" munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
    --log-file="$work/munged.log" >"$work/munged.console" 2>&1 &
daemons+=($!)
until_true 20 "munged's socket" test -S "$work/munge/munge.socket"

# The cluster: this machine as its one node, every CPU and no more memory
# than it has; no accounting, no cgroups (CI runs in a container).
node=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool" "$work/submit/logs"
cat >"$conf" <<CONF
ClusterName=lumeq-ci
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MinJobAge=600
KillWait=10
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=ci Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
env "$tag" slurmctld -D -i -f "$conf" >"$work/slurmctld.console" 2>&1 &
daemons+=($!)
cluster_up=1
until_true 30 "slurmctld" bash -c 'timeout 5 scontrol ping 2>/dev/null | grep -q UP'
env "$tag" slurmd -D -f "$conf" >"$work/slurmd.console" 2>&1 &
daemons+=($!)
node_idle() { timeout 5 sinfo -h -n "$node" -o %t 2>/dev/null | grep -qx idle; }
until_true 60 "the node to be idle" node_idle
cluster=$(date +%s)

# The guide's script, with the shot's paths and frame range replaced by ours.
# Each replacement must match once, so a change to the guide is noticed here.
guide_script() {  # FIRST LAST CHUNK PLATE OUTPUT
    local script
    script=$(awk '/^## Example: a Slurm job array/ {f = 1} f && /^```bash$/ {g = 1; next} g && /^```$/ {exit} g' \
        "$root/docs/render-farm.md")
    local -a patterns=('^FIRST=1001$' '^LAST=1240$' '^CHUNK=24 ' '/shows/demo/sh010/plate/sh010_plate\.####\.exr'
        '/shows/demo/sh010/comp/sh010_sorted\.####\.exr')
    local -a replacements=("FIRST=$1" "LAST=$2" "CHUNK=$3 " "$4" "$5")
    local i
    for i in "${!patterns[@]}"; do
        [ "$(grep -c -- "${patterns[i]}" <<<"$script")" -eq 1 ] ||
            { echo "FAIL: the guide's job array no longer has one line matching '${patterns[i]}'" >&2; return 1; }
        script=$(sed "s|${patterns[i]}|${replacements[i]}|" <<<"$script")
    done
    printf '%s\n' "$script"
}
# Plates: each frame its own picture, so that a frame rendered from the wrong
# input or at the wrong time is caught.
make_plates() {  # FOLDER FIRST LAST SIZE
    local f
    mkdir -p "$1"
    for ((f = $2; f <= $3; f++)); do
        oiiotool --pattern "fill:topleft=0.$((f % 10)),0.2,0.8,1:topright=0.9,0.$(((f / 3) % 10)),0.1,1:bottomleft=0.2,0.9,0.3,1:bottomright=1,1,0.2,1" "$4" 4 \
            --pattern "noise:type=uniform:min=0:max=0.5:seed=$f" "$4" 4 --add -d half -o "$1/plate.$f.exr"
    done
}
render_locally() {  # PLATE OUTPUT FRAMES
    env -u SLURM_CONF "$render" pixelsort "$1" "$2" --preset "Queda vertical" --set Amount=0.8 --frames "$3" --quiet
}
job_state() {  # JOB_ID: the states of its tasks, one a line
    timeout 10 scontrol show job -o "$1" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}
job_done() { ! job_state "$1" | grep -qvE '^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|PREEMPTED)$'; }
submit() {  # SCRIPT ARRAY: job id
    (cd "$work/submit" && PATH="$build/tools:$PATH" timeout 30 sbatch --parsable --array="$2" --cpus-per-task=1 "$1")
}

# 1. Three chunks of three frames each, compared with one local run.
make_plates "$work/plates" 1001 1009 160x90
mkdir -p "$work/farm" "$work/local"
guide_script 1001 1009 3 "$work/plates/plate.####.exr" "$work/farm/sorted.####.exr" >"$work/submit/chunks.sh"
job=$(submit "$work/submit/chunks.sh" 0-2)
until_true 180 "job $job to end" job_done "$job"
states=$(job_state "$job" | sort | uniq -c | tr -s ' ')
[ "$states" = " 3 COMPLETED" ] || { echo "FAIL: the three chunks ended as: $states" >&2; exit 1; }
render_locally "$work/plates/plate.####.exr" "$work/local/sorted.####.exr" 1001-1009
for ((f = 1001; f <= 1009; f++)); do
    cmp "$work/local/sorted.$f.exr" "$work/farm/sorted.$f.exr" ||
        { echo "FAIL: frame $f from the farm differs from the local run" >&2; exit 1; }
done
[ "$(ls "$work/farm" | wc -l)" -eq 9 ] || { echo "FAIL: the farm wrote other files: $(ls -A "$work/farm")" >&2; exit 1; }
echo "Slurm: 3 chunks of job $job, frames 1001-1009 identical to one local run"
chunks=$(date +%s)

# 2. A chunk cancelled while it renders.
make_plates "$work/big" 2001 2001 1280x720
for ((f = 2002; f <= 2030; f++)); do cp "$work/big/plate.2001.exr" "$work/big/plate.$f.exr"; done
mkdir -p "$work/cancel"
guide_script 2001 2030 10 "$work/big/plate.####.exr" "$work/cancel/sorted.####.exr" >"$work/submit/cancel.sh"
job=$(submit "$work/submit/cancel.sh" 0-2)
# Task 1 renders frames 2011-2020: cancel it once its first frame is written.
until_true 120 "task 1 of job $job to write a frame" test -e "$work/cancel/sorted.2011.exr"
timeout 30 scancel "${job}_1"
until_true 120 "job $job to end" job_done "$job"
task1=$(timeout 10 scontrol show job -o "${job}_1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2)
[ "$task1" = CANCELLED ] || { echo "FAIL: the cancelled task ended as $task1" >&2; exit 1; }
written=0
for ((f = 2011; f <= 2020; f++)); do
    [ -e "$work/cancel/sorted.$f.exr" ] || continue
    written=$((written + 1))
    render_locally "$work/big/plate.####.exr" "$work/local/big.####.exr" "$f-$f"
    cmp "$work/local/big.$f.exr" "$work/cancel/sorted.$f.exr" ||
        { echo "FAIL: frame $f of the cancelled task is not whole" >&2; exit 1; }
done
[ "$written" -lt 10 ] || { echo "FAIL: the cancelled task had finished its chunk; nothing was cancelled" >&2; exit 1; }
leftovers=$(find "$work/cancel" -name '.*' -type f)
[ -z "$leftovers" ] || { echo "FAIL: the cancelled task left temporaries: $leftovers" >&2; exit 1; }
echo "Slurm: task 1 of job $job cancelled after $written of its 10 frames; those are whole, nothing else left"

finished=$(date +%s)
echo "Slurm stage: setup $((cluster - started)) s, three chunks $((chunks - cluster)) s, cancellation $((finished - chunks)) s"
