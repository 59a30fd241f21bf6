import os
import shutil
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def vorn_render():
    """Runs the vorn-render tool (VORN_RENDER, or out/vorn-render) on bytes: its output as bytes."""
    tool = os.environ.get("VORN_RENDER") or shutil.which("vorn-render") or str(REPO / "out" / "vorn-render")
    if not Path(tool).exists():
        pytest.skip("vorn-render is not built: set VORN_RENDER or build out/vorn-render")

    def run(data: bytes, *args: str) -> bytes:
        return subprocess.run([tool, *args], input=data, stdout=subprocess.PIPE, check=True).stdout

    return run
