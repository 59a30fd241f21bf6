"""The stub (vorn/_vorn.pyi) and the extension agree: the same functions, parameters, defaults, types
and docstrings, so that help() and a type checker say the same."""

import ast
import inspect
import pathlib
import re

import vorn
from vorn import _vorn

STUB = ast.parse(pathlib.Path(_vorn.__file__).with_name("_vorn.pyi").read_text())
TEXT = "str | bytes | bytearray | memoryview"


def normalize(annotation):
    """An annotation as text, the stub's spelling made the extension's."""
    if annotation is None:
        return None
    s = ast.unparse(annotation)
    s = re.sub(r"\bText\b", TEXT, s)
    s = re.sub(r"Optional\[([^\]]+)\]", r"\1 | None", s)
    return s.replace('"', "'")


def shape(function):
    """Parameters (name, kind, default, annotation) and the return type of a def."""
    a = function.args
    params = [(p.arg, "positional", None, normalize(p.annotation)) for p in a.posonlyargs + a.args]
    defaults = [None] * (len(params) - len(a.defaults)) + [ast.unparse(d).replace('"', "'") for d in a.defaults]
    params = [(n, k, d, t) for (n, k, _, t), d in zip(params, defaults)]
    params += [(p.arg, "keyword", ast.unparse(d).replace('"', "'") if d else None, normalize(p.annotation))
               for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    return params, normalize(function.returns)


def native_def(obj):
    """The extension's signature of `obj` (the first line of its __doc__, as nanobind writes it)."""
    first = obj.__doc__.split("\n", 1)[0]
    return ast.parse("def " + first.removeprefix("def ") + ": ...").body[0]


def public_defs(body):
    return {n.name: n for n in body if isinstance(n, ast.FunctionDef) and not n.name.startswith("_")}


def test_functions_agree_with_the_stub():
    for name, stub in public_defs(STUB.body).items():
        native = getattr(_vorn, name)
        assert shape(native_def(native)) == shape(stub), name
        assert inspect.getdoc(native).split("\n", 1)[1].strip() == ast.get_docstring(stub), name


def test_the_stream_agrees_with_the_stub():
    (stub,) = [n for n in STUB.body if isinstance(n, ast.ClassDef) and n.name == "Stream"]
    assert inspect.getdoc(vorn.Stream) == ast.get_docstring(stub)
    methods = {n.name: n for n in stub.body if isinstance(n, ast.FunctionDef)}
    for name in ("__init__", "push", "finish"):
        assert shape(native_def(getattr(vorn.Stream, name))) == shape(methods[name]), name
    for name in ("push", "finish"):
        assert inspect.getdoc(getattr(vorn.Stream, name)).split("\n", 1)[1].strip() == ast.get_docstring(methods[name])
    assert inspect.getdoc(vorn.Stream.tail) == ast.get_docstring(methods["tail"])


def test_help_shows_the_real_types():
    assert TEXT in vorn.render_html.__doc__
    assert "object | None" not in vorn.render_html.__doc__
