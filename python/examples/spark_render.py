"""Renders a Parquet dataset of messages into plain-text and HTML columns with Spark.

    python spark_render.py INPUT OUTPUT [--column text] [--master local[2]]

Every column of INPUT is kept and two are added: "plain" (vorn.render_text) and "html"
(vorn.render_html) of the message column. The executors hand vorn whole Arrow batches
(mapInArrow), one native call a batch and no Python object a row. The same code runs on one
machine (--master local[N]) and on a cluster (spark-submit, without --master); see
python/README.md for shipping vorn to the executors.
"""

from __future__ import annotations

import argparse
from typing import Iterator

import pyarrow as pa
from pyspark.sql import SparkSession
from pyspark.sql.types import StringType, StructField, StructType

import vorn.arrow


def render_batches(batches: Iterator[pa.RecordBatch], column: str) -> Iterator[pa.RecordBatch]:
    for batch in batches:
        text = batch.column(column)
        # Spark already runs a task on each core: one thread a batch.
        yield pa.RecordBatch.from_arrays(
            [*batch.columns, vorn.arrow.render_text(text, threads=1), vorn.arrow.render_html(text, threads=1)],
            names=[*batch.schema.names, "plain", "html"],
        )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", help="a Parquet file or directory")
    parser.add_argument("output", help="the Parquet directory to write (replaced)")
    parser.add_argument("--column", default="text", help="the column of messages (default: text)")
    parser.add_argument("--master", help="Spark's master, such as local[2] (default: as spark-submit says)")
    args = parser.parse_args()

    builder = SparkSession.builder.appName("vorn-render")
    if args.master:
        builder = builder.master(args.master)
    spark = builder.getOrCreate()
    try:
        messages = spark.read.parquet(args.input)
        schema = StructType(
            [*messages.schema.fields, StructField("plain", StringType()), StructField("html", StringType())]
        )
        column = args.column
        rendered = messages.mapInArrow(lambda batches: render_batches(batches, column), schema)
        rendered.write.mode("overwrite").parquet(args.output)
    finally:
        spark.stop()


if __name__ == "__main__":
    main()
