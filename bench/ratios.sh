#!/usr/bin/env bash
# Turns runs of the benchmarks into Markdown tables of ratios, ours against
# OpenSSL (throughput: higher is better for us), the crypt family against
# libxcrypt (time per value, as a speed ratio) and the command line against
# a trivial C program (time: lower is better for us), headed by the machine,
# once for every kernel path this machine has: the run is repeated under the
# CPU-feature mask SCHEMEHASH_CPU of each class of CPU,
#   avx512     (no mask)            AVX-512, AVX2, the SHA extensions
#   avx2-sha   no-avx512            AVX2 and the SHA extensions (AMD Zen 2 and 3)
#   avx2       no-avx512,no-sha     AVX2 alone
#   portable   portable             no vector kernel at all
# the first three only where /proc/cpuinfo shows their features.
#
#   bench/ratios.sh [-b BENCH] [-o DIR] [-p PATHS] [-f FILTER] [-r REPETITIONS] [-t MIN_TIME]
#       runs BENCH (default build/bench/bench/schemehash_bench, as the bench
#       preset builds it) once per path of PATHS (comma-separated tags,
#       default every path the machine has), only the benchmarks that match
#       the regular expression FILTER (default all), keeps each run's JSON in
#       DIR/bench-results-<path>.json (default build/bench) and prints the
#       tables of each;
#   bench/ratios.sh -j JSON...
#       prints the tables of earlier runs.
#
# Every figure is the median of the repetitions, which run interleaved in a
# random order (--benchmark_enable_random_interleaving) so that a change in
# the machine's load during the run falls on every benchmark alike. Needs
# bash and awk only.
set -euo pipefail

bench=build/bench/bench/schemehash_bench
out_dir=build/bench
paths=
filter=.
repetitions=15
min_time=0.2
run=1
jsons=()
while getopts 'b:o:p:f:r:t:j:h' opt; do
  case "$opt" in
    b) bench=$OPTARG ;;
    o) out_dir=$OPTARG ;;
    p) paths=$OPTARG ;;
    f) filter=$OPTARG ;;
    r) repetitions=$OPTARG ;;
    t) min_time=$OPTARG ;;
    j) jsons+=("$OPTARG"); run=0 ;;
    *) sed -n '2,26p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
jsons+=("$@")

# The mask of each path.
mask_of() {
  case "$1" in
    avx512) echo "" ;;
    avx2-sha) echo "no-avx512" ;;
    avx2) echo "no-avx512,no-sha" ;;
    portable) echo "portable" ;;
    *) echo "ratios.sh: unknown path $1 (avx512, avx2-sha, avx2, portable)" >&2; exit 2 ;;
  esac
}

# The machine: the CPU's name and the instruction-set flags that decide which
# code paths run, from /proc/cpuinfo of the machine that prints the table.
cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
flags=$(awk -F': *' '/^flags/ {
          n = split($2, f, " ")
          for (i = 1; i <= n; i++)
            if (f[i] ~ /^(sha_ni|ssse3|sse4_1|avx2|avx512f|avx512bw|avx512vl|bmi2)$/) out = out " " f[i]
          print substr(out, 2); exit }' /proc/cpuinfo 2>/dev/null || true)

# The tables of one run's JSON.
tables='
  function unquote(s) { gsub(/^[^:]*: *"?|"?,?$/, "", s); return s }
  function number(s) { gsub(/^[^:]*: *|,$/, "", s); return s + 0 }
  function ns(t, unit) {
    return unit == "us" ? t * 1e3 : unit == "ms" ? t * 1e6 : unit == "s" ? t * 1e9 : t
  }
  function mbs(x) { return x > 0 ? sprintf("%.0f", x / 1e6) : "-" }
  function duration(t) { return t >= 1e7 ? sprintf("%.2f ms", t / 1e6) : sprintf("%.1f us", t / 1e3) }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  function bytes(n) {
    return n >= 1048576 ? (n / 1048576) " MiB" : n >= 1024 ? (n / 1024) " KiB" : n " B"
  }

  /"date":/ { date = unquote($0) }
  /"cpu_path":/ { path = unquote($0) }
  /"num_cpus":/ { cpus = number($0) }
  /"load_avg":/ {
    load = $0; gsub(/^[^[]*\[|\].*$/, "", load)
    n = split(load, l, ",")
    load = n == 3 ? sprintf("%.2f, %.2f, %.2f", l[1], l[2], l[3]) : "unknown"
  }
  /"repetitions":/ { reps = number($0) }
  /"run_name":/ { name = unquote($0); sub(/\/real_time$/, "", name) }
  /"aggregate_name":/ { aggregate = unquote($0) }
  /"real_time":/ { real = number($0) }
  /"time_unit":/ { unit = unquote($0) }
  /"bytes_per_second":/ { rate = number($0) }
  /"items_per_second":/ { items = number($0) }
  /"error_message":/ { error = unquote($0) }
  /^    }/ {
    if (aggregate == "median" && error == "") {
      time[name] = ns(real, unit)
      speed[name] = rate
      per_second[name] = items
      split(name, part, "/")
      area = part[1]; impl = part[2]
      if (!(area in seen_area)) { seen_area[area] = 1; found_areas[++n_found] = area }
      if (!((area, impl) in seen_impl)) {
        seen_impl[area, impl] = 1; impls[area, ++n_impls[area]] = impl
      }
      if (3 in part && !((area, part[3]) in seen_size)) {
        seen_size[area, part[3]] = 1; sizes[area, ++n_sizes[area]] = part[3]
      }
    }
    name = aggregate = unit = error = ""; real = rate = items = 0
  }

  # Sizes in ascending order and the kernel paths by name, whatever order
  # the interleaved run reported them in.
  function sort_sizes(area,    i, j, t) {
    for (i = 2; i <= n_sizes[area]; i++)
      for (j = i; j > 1 && sizes[area, j - 1] + 0 > sizes[area, j] + 0; j--) {
        t = sizes[area, j]; sizes[area, j] = sizes[area, j - 1]; sizes[area, j - 1] = t
      }
  }
  function sort_impls(area,    i, j, t) {
    for (i = 2; i <= n_impls[area]; i++)
      for (j = i; j > 1 && impls[area, j - 1] > impls[area, j]; j--) {
        t = impls[area, j]; impls[area, j] = impls[area, j - 1]; impls[area, j - 1] = t
      }
  }

  END {
    # The known areas in their usual order, then any other the run had.
    n_areas = split("md4 md5 rmd160 sha1 sha256 sha512 base64-encode base64-decode", areas, " ")
    for (a = 1; a <= n_areas; a++) listed[areas[a]] = 1
    for (f = 1; f <= n_found; f++) if (!(found_areas[f] in listed)) areas[++n_areas] = found_areas[f]
    for (a = 1; a <= n_areas; a++) { sort_sizes(areas[a]); sort_impls(areas[a]) }
    label["avx512"] = "AVX-512, AVX2 and the SHA extensions (no mask)"
    label["avx2-sha"] = "AVX2 and the SHA extensions (SCHEMEHASH_CPU=no-avx512)"
    label["avx2"] = "AVX2 without the SHA extensions (SCHEMEHASH_CPU=no-avx512,no-sha)"
    label["portable"] = "portable kernels only (SCHEMEHASH_CPU=portable)"
    printf "### Path: %s\n\n", (path in label) ? label[path] : "as the machine is (no mask)"
    printf "Machine: %s (flags %s), %d logical CPUs, shared with other work: load\n", cpu, flags, cpus
    printf "average %s as the run began (%s). Each figure is the median of %d\n", load, date, reps
    printf "repetitions, run interleaved in random order.\n\n"

    # Which sections the run has rows for.
    for (a = 1; a <= n_areas; a++) {
      if (n_impls[areas[a]] == 0) continue
      if (areas[a] ~ /^base64/) have_base64 = 1
      else if (areas[a] ~ /^(pbkdf2|argon2)/) have_kdf = 1
      else if (areas[a] !~ /^(cli|crypt|batch)/) have_digest = 1
    }

    if (have_digest) {
      print "Digests, init/update/final of one message (MB/s; ratio = ours / OpenSSL):\n"
      print "| Digest | Kernel | Message | ours | EVP | one-shot | context calls | ours / EVP | ours / one-shot | ours / context calls |"
      print "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    }
    for (a = 1; a <= n_areas; a++) {
      area = areas[a]
      if (area ~ /^(base64|cli|one-value|pbkdf2|scram|argon2|yescrypt|gost-yescrypt|scrypt-7)/) continue
      for (i = 1; i <= n_impls[area]; i++) {
        impl = impls[area, i]
        if (impl !~ /^ours/) continue
        path = impl == "ours" ? "-" : substr(impl, 6)
        for (k = 1; k <= n_sizes[area]; k++) {
          size = sizes[area, k]
          ours = speed[area "/" impl "/" size]
          evp = speed[area "/evp/" size]
          one = speed[area "/openssl/" size]
          ctx = speed[area "/openssl-ctx/" size]
          printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", area, path, bytes(size), mbs(ours), mbs(evp), mbs(one), mbs(ctx), ratio(ours, evp), ratio(ours, one), ratio(ours, ctx)
        }
      }
    }

    if (have_base64) {
      print "\nBase64, ours against EVP_EncodeBlock and EVP_DecodeBlock (MB/s of raw bytes):\n"
      print "| Operation | Bytes | ours | OpenSSL | ours / OpenSSL |"
      print "|---|---:|---:|---:|---:|"
    }
    for (a = 1; a <= n_areas; a++) {
      area = areas[a]
      if (area !~ /^base64/) continue
      for (k = 1; k <= n_sizes[area]; k++) {
        size = sizes[area, k]
        ours = speed[area "/ours/" size]
        theirs = speed[area "/openssl/" size]
        printf "| %s | %s | %s | %s | %s |\n", substr(area, 8), bytes(size), mbs(ours), mbs(theirs), ratio(ours, theirs)
      }
    }

    # The crypt family: crypt/<scheme>/ours (and ours-<kernel>) beside
    # crypt/<scheme>/libxcrypt, one row for each of ours.
    n_crypt = 0
    for (k in time) {
      if (k !~ /^crypt\/[^\/]*\/ours/) continue
      crypts[++n_crypt] = k
    }
    for (i = 2; i <= n_crypt; i++)
      for (j = i; j > 1 && crypts[j - 1] > crypts[j]; j--) {
        t = crypts[j]; crypts[j] = crypts[j - 1]; crypts[j - 1] = t
      }
    if (n_crypt > 0) {
      print "\nThe crypt family, one whole value against libxcrypt'\''s crypt_rn (time per value;"
      print "ratio = libxcrypt / ours, higher is better for us):\n"
      print "| Scheme | Kernel | ours | libxcrypt | libxcrypt / ours |"
      print "|---|---|---:|---:|---:|"
      for (i = 1; i <= n_crypt; i++) {
        split(crypts[i], part, "/")
        path = part[3] == "ours" ? "-" : substr(part[3], 6)
        ours = time[crypts[i]]
        theirs = 0
        if (("crypt/" part[2] "/libxcrypt") in time) theirs = time["crypt/" part[2] "/libxcrypt"]
        printf "| %s | %s | %s | %s | %s |\n", part[2], path, duration(ours), (theirs > 0 ? duration(theirs) : "-"), (theirs > 0 ? ratio(theirs, ours) : "-")
      }
    }

    # yescrypt and scrypt: <scheme>/ours-<kernel>/<cost>-<how> (kept: one
    # value at a time in a kept work area; mapped: mapping its memory for
    # each; side-by-side: as many at once as the kernel takes, as the batch
    # makes them) beside the reference programs'\'' loops, as the time of one value
    # (one over the items a second, every benchmark counting values).
    n_memhard = split("yescrypt gost-yescrypt scrypt-7", memhard, " ")
    printed = 0
    for (m = 1; m <= n_memhard; m++) {
      area = memhard[m]
      rn = ""; evp = ""
      for (k in per_second) {
        if (index(k, area "/crypt_rn/") == 1) rn = k
        if (index(k, area "/openssl/") == 1) evp = k
      }
      for (i = 1; i <= n_impls[area]; i++) {
        impl = impls[area, i]
        if (impl !~ /^ours/) continue
        for (z = 1; z <= n_sizes[area]; z++) {
          key = area "/" impl "/" sizes[area, z]
          if (!(key in per_second) || per_second[key] <= 0) continue
          if (!printed) {
            print "\nyescrypt and scrypt, the time of one value (ms; ratios = reference / ours, higher"
            print "is better for us; crypt_rn and EVP_PBE_scrypt map or allocate their memory for"
            print "every call):\n"
            print "| Scheme | Kernel | Values | ours | crypt_rn | EVP_PBE_scrypt | crypt_rn / ours | EVP / ours |"
            print "|---|---|---|---:|---:|---:|---:|---:|"
            printed = 1
          }
          ours = 1e9 / per_second[key]
          t_rn = rn != "" && per_second[rn] > 0 ? 1e9 / per_second[rn] : 0
          t_evp = evp != "" && per_second[evp] > 0 ? 1e9 / per_second[evp] : 0
          printf "| %s | %s | %s | %.2f | %s | %s | %s | %s |\n", area, substr(impl, 6), sizes[area, z], ours / 1e6, (t_rn > 0 ? sprintf("%.2f", t_rn / 1e6) : "-"), (t_evp > 0 ? sprintf("%.2f", t_evp / 1e6) : "-"), (t_rn > 0 ? ratio(t_rn, ours) : "-"), (t_evp > 0 ? ratio(t_evp, ours) : "-")
        }
      }
    }

    # The batch functions: batch/<digest>/batch-<kernel>/<bytes> beside
    # batch/<digest>/oneshots/<bytes>, in messages per second.
    n_batch = split("md4 md5 rmd160 sha1 sha256 sha512", batch_digests, " ")
    n_kernels = split("portable avx2 shani avx512", batch_kernels, " ")
    n_bsizes = split("16 64 256", batch_sizes, " ")
    if (("batch/md4/oneshots/16" in per_second)) {
      print "\nBatches of 1024 messages against a loop of the same module'\''s one-shots and of"
      print "OpenSSL'\''s context calls (millions of messages a second):\n"
      print "| Digest | Kernel | Message | batch | one-shots | context calls | batch / one-shots |"
      print "|---|---|---:|---:|---:|---:|---:|"
      for (d = 1; d <= n_batch; d++)
        for (k = 1; k <= n_kernels; k++)
          for (z = 1; z <= n_bsizes; z++) {
            key = "batch/" batch_digests[d] "/batch-" batch_kernels[k] "/" batch_sizes[z]
            if (!(key in per_second)) continue
            one = per_second["batch/" batch_digests[d] "/oneshots/" batch_sizes[z]]
            ctx = per_second["batch/" batch_digests[d] "/openssl-ctx/" batch_sizes[z]]
            printf "| %s | %s | %s B | %.2f | %.2f | %.2f | %s |\n", batch_digests[d], batch_kernels[k], batch_sizes[z], per_second[key] / 1e6, one / 1e6, ctx / 1e6, ratio(per_second[key], one)
          }
      if (("batch/lines/four-batches" in per_second) && ("batch/lines/openssl-ctx" in per_second)) {
        printf "\nThe four unsalted values of 1024 passwords in memory: batches %.2f, OpenSSL %.2f million lines a second (%s).\n", per_second["batch/lines/four-batches"] / 1e6, per_second["batch/lines/openssl-ctx"] / 1e6, ratio(per_second["batch/lines/four-batches"], per_second["batch/lines/openssl-ctx"])
        if ("batch/lines/scheme-make-batch" in per_second)
          printf "As schemehash-make makes them (scheme_make_batch): %.2f million lines a second (%s).\n", per_second["batch/lines/scheme-make-batch"] / 1e6, ratio(per_second["batch/lines/scheme-make-batch"], per_second["batch/lines/openssl-ctx"])
      }
    }

    if (have_kdf) {
      print "\nKey derivation, one derivation (ms; ratio = reference time / ours):\n"
      print "| Function | Kernel | Parameters | ours | reference | ours / reference |"
      print "|---|---|---|---:|---:|---:|"
    }
    for (a = 1; a <= n_areas; a++) {
      area = areas[a]
      if (area !~ /^(pbkdf2|scram|argon2)/) continue
      reference = area ~ /^(pbkdf2|scram)/ ? "openssl" : "libargon2"
      for (i = 1; i <= n_impls[area]; i++) {
        impl = impls[area, i]
        if (impl !~ /^ours/) continue
        path = impl == "ours" ? "-" : substr(impl, 6)
        for (k = 1; k <= n_sizes[area]; k++) {
          size = sizes[area, k]
          ours = time[area "/" impl "/" size]
          theirs = time[area "/" reference "/" size]
          printf "| %s | %s | %s | %.1f | %.1f | %s |\n", area, path, size, ours / 1e6, theirs / 1e6, ratio(theirs, ours)
        }
      }
    }

    if (("cli/ours" in time) && ("cli/trivial-c" in time)) {
      print "\nThe command line, process start to exit (posix_spawn and waitpid, output to /dev/null):\n"
      print "| schemehash '\''correct horse'\'' | trivial C program | ratio (time) |"
      print "|---:|---:|---:|"
      printf "| %.0f us | %.0f us | %s |\n", time["cli/ours"] / 1e3, time["cli/trivial-c"] / 1e3, ratio(time["cli/ours"], time["cli/trivial-c"])
    }
  }
'

# Every path this machine has, unless -p names some.
has_flag() {
  case " $flags " in *" $1 "*) return 0 ;; esac
  return 1
}
if [ "$run" = 1 ]; then
  if [ -z "$paths" ]; then
    if has_flag avx512f && has_flag avx512bw && has_flag avx512vl; then paths=avx512; fi
    if has_flag avx2 && has_flag sha_ni; then paths=${paths:+$paths,}avx2-sha; fi
    if has_flag avx2; then paths=${paths:+$paths,}avx2; fi
    paths=${paths:+$paths,}portable
  fi
  IFS=, read -ra path_list <<< "$paths"
  for path in "${path_list[@]}"; do
    mask=$(mask_of "$path")
    json=$out_dir/bench-results-$path.json
    echo "ratios.sh: path $path, SCHEMEHASH_CPU=$mask" >&2
    SCHEMEHASH_CPU=$mask "$bench" --benchmark_filter="$filter" \
      --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
      --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
      --benchmark_context=cpu_path="$path" \
      --benchmark_out="$json" --benchmark_out_format=json >&2
    jsons+=("$json")
  done
fi

first=1
for json in "${jsons[@]}"; do
  [ "$first" = 1 ] || echo
  first=0
  awk -v cpu="${cpu:-unknown}" -v flags="${flags:-unknown}" -v reps="$repetitions" "$tables" "$json"
done
