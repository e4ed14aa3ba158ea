"""Silent updates of the real program, start to exit, against aria2c fetching
the same files: case 10 (the 200 small files of case 3) and case 12 (the one
64 MiB file of case 2)."""
import os
import shutil

import patch_cases


def silent_update_rows(ctx, case, names, total_bytes, aria_seconds, rows, verdicts, target):
    """The book's list names every file of `names` at version 1 and nothing is
    installed: every file is due, and the program fetches, checks and copies
    all of them."""
    list_name = f"update-{case.split()[0]}-list.xml"
    with open(os.path.join(ctx.data, list_name), "w") as f:
        f.write("<update>" + "".join(f'<file path="{n}" ver="1"/>' for n in names) + "</update>")
    os.makedirs(os.path.join(ctx.data, "patchrel"), exist_ok=True)
    patch_cases.write_config(ctx.data, f"{ctx.slow}/{list_name}", ctx.fast)
    program = ctx.windows_path(os.path.join(ctx.build, "bin", "tarvolin.exe"))
    book = patch_cases.Book(ctx.build)

    def run():
        shutil.rmtree(book.folder, ignore_errors=True)
        fields = ctx.ours_fields("update", program)
        if int(fields["code"]) != len(names):
            raise SystemExit(f"case {case}: the update ended with {fields['code']}, not {len(names)}:\n{book.log()[-3000:]}")
        return float(fields["seconds"]), 0.0, fields

    stages = []

    def timed_run():
        seconds, peak, fields = run()
        stages.append({k: float(fields[k]) for k in ("first_status_s", "to_download_s", "download_s", "copy_s")})
        return seconds, peak

    m = ctx.measure(ctx.log, total_bytes, timed_run)
    for name in names:
        with open(os.path.join(book.folder, name), "rb") as got, open(os.path.join(ctx.data, name), "rb") as want:
            if got.read() != want.read():
                raise SystemExit(f"case {case}: {name} was not installed as published")
    ratio = m[0] / aria_seconds
    stage = stages[-1]
    ctx.row(case, "the program, start to exit", m,
            f"ours/aria2c = {ratio:.3f}; download stage {stage['download_s']:.2f} s "
            f"({stage['download_s'] / aria_seconds:.3f} of aria2c), copy stage {stage['copy_s']:.2f} s")
    # Where the rest goes: from the start to the first status the program
    # announces (process start, settings, the configuration refresh, the
    # connectivity probe), then the check up to the download stage.
    rows.append(("", "before the download", stage["to_download_s"], "", "", "",
                 f"first status after {stage['first_status_s']:.2f} s, "
                 f"the check {stage['to_download_s'] - stage['first_status_s']:.2f} s"))
    rows.append(("", "requests per file", m[4] / len(names), "", "", "", "aria2c makes one per connection"))
    verdicts.append((f"case {case}: silent update / aria2c = {ratio:.3f} (target <= {target})", ratio <= target))
