"""The repository's case files, read by tests/case_files.py."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests"))

from case_files import CASES_DIR, Case, read_cases  # noqa: E402

__all__ = ["CASES_DIR", "Case", "read_cases"]
