#!/usr/bin/env bash
# The deployment files as the README and deploy/ give them: the systemd service is
# sandboxed (systemd-analyze rates its exposure below 3) and gets the password as a
# credential file; the Kubernetes pods run without root on a read-only root file system
# with the password in a mounted file, and the number of shards is written in one place.
# Needs SEO5_SOURCE_DIR (set by ctest); systemd-analyze for the rating (skipped without).
set -euo pipefail
: "${SEO5_SOURCE_DIR:?the top folder of the repository}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# ---------------------------------------------------------------- the systemd unit
# The service unit of the README: from its "# /etc/systemd/system/seo5-rerank.service"
# line to the next "# /etc/" line.
awk '/^# \/etc\/systemd\/system\/seo5-rerank.service$/ { on = 1; next }
     on && /^# \/etc\// { exit }
     on { print }' "$SEO5_SOURCE_DIR/README.md" >"$work/seo5-rerank.service"
unit="$work/seo5-rerank.service"
grep -q '^\[Service\]' "$unit" || fail "no service unit in the README"
grep -q '^LoadCredential=seo5-password:' "$unit" && grep -q -- '--password-file %d/seo5-password' "$unit" ||
  fail "the password does not come as a credential: $(cat "$unit")"
! grep -q 'SEO5_PASSWORD' "$unit" || fail "the password is in the unit's environment"
for setting in DynamicUser=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
               NoNewPrivileges=yes CapabilityBoundingSet=; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
rated=yes
if command -v systemd-analyze >/dev/null; then
  (cd "$work" && timeout 60 systemd-analyze security --offline=true seo5-rerank.service) \
    >"$work/rating" 2>&1 || true
  level=$(sed -n 's/.*Overall exposure level for seo5-rerank.service: \([0-9.]*\).*/\1/p' "$work/rating")
  [ -n "$level" ] || fail "systemd-analyze gave no rating: $(cat "$work/rating")"
  awk -v l="$level" 'BEGIN { exit !(l < 3) }' || fail "exposure $level: $(grep '✗' "$work/rating")"
else
  rated=""
fi

# ---------------------------------------------------------------- Kubernetes
manifest="$SEO5_SOURCE_DIR/deploy/rerank-cronjob.yaml"
# N is nowhere but in SEO5_SHARDS, which the apply fills in.
grep -q '^ *completions: \${SEO5_SHARDS}$' "$manifest" &&
  grep -q '^ *parallelism: \${SEO5_SHARDS}$' "$manifest" &&
  grep -q -- '--shard "$((JOB_COMPLETION_INDEX + 1))/${SEO5_SHARDS}"' "$manifest" ||
  fail "the number of shards is not taken from SEO5_SHARDS alone"
! grep -Eq '^ *(completions|parallelism): *[0-9]' "$manifest" || fail "a number of shards is written"
for setting in 'runAsNonRoot: true' 'readOnlyRootFilesystem: true' \
               'allowPrivilegeEscalation: false' 'drop: \["ALL"\]' \
               '--password-file /run/secrets/seo5/password' 'mountPath: /run/secrets/seo5'; do
  grep -q -- "$setting" "$manifest" || fail "the manifest lacks $setting"
done
! grep -q 'name: SEO5_PASSWORD$' "$manifest" || fail "the password is in the pod's environment"
# The Secret's file is readable by the pod's group only, as --password-file accepts.
grep -q 'defaultMode: 0440' "$manifest" && grep -q 'fsGroup: 10001' "$manifest" ||
  fail "the Secret's file mode"
if [ -z "$rated" ]; then
  # ctest reports the test as skipped (SKIP_RETURN_CODE), the rest having passed.
  echo "deploy_files_test: systemd-analyze is not installed: the unit's rating was not checked"
  exit 77
fi
echo "deploy_files_test: ok"
