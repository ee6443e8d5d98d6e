"""Document chunking for retrieval and indexing, with a native engine."""

from py_brevora._native import *
from py_brevora._native import __all__ as __all__
