"""Document chunking for retrieval and indexing, with a native engine."""

from py_brevora import _native
from py_brevora._native import *  # noqa: F401,F403

__all__ = list(_native.__all__)
