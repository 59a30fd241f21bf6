"""The Spark example in local[2] mode on a small generated dataset, every row checked."""

import os
import subprocess
import sys
from pathlib import Path

import pyarrow as pa
import pyarrow.parquet as pq
import vorn
from documents import documents

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "spark_render.py"


def test_spark_example_renders_every_row(tmp_path):
    texts = [None if i % 11 == 0 else t for i, t in enumerate(documents(3000, seed=21))]
    source = tmp_path / "messages"
    source.mkdir()
    for part in range(3):
        rows = range(part * 1000, (part + 1) * 1000)
        pq.write_table(
            pa.table({"id": pa.array(rows, pa.int64()), "text": pa.array([texts[i] for i in rows])}),
            source / f"part-{part}.parquet",
        )
    out = tmp_path / "rendered"
    env = dict(os.environ, PYSPARK_PYTHON=sys.executable, PYSPARK_DRIVER_PYTHON=sys.executable)
    subprocess.run(
        [sys.executable, str(EXAMPLE), str(source), str(out), "--master", "local[2]"],
        env=env, check=True, timeout=600,
    )
    table = pq.read_table(out).sort_by("id")
    assert table.column("id").to_pylist() == list(range(3000))
    for text, plain, html in zip(texts, table.column("plain").to_pylist(), table.column("html").to_pylist()):
        assert plain == (None if text is None else vorn.render_text(text))
        assert html == (None if text is None else vorn.render_html(text))
