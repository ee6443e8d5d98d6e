import pytest


@pytest.fixture
def write_file(tmp_path):
    """Writes bytes or text to a file under tmp_path and returns its path as str."""

    def write(name, content):
        p = tmp_path / name
        p.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, str):
            content = content.encode("utf-8")
        p.write_bytes(content)
        return str(p)

    return write
