"""Reading answers off a raw socket, for requests that http.client cannot send."""


def read_to_close(sock):
    """Every byte the peer sends until it closes; a reset counts as the close."""
    data = b""
    try:
        while chunk := sock.recv(65536):
            data += chunk
    except ConnectionResetError:
        pass
    return data


def status_line(sock):
    """The first line of the answer, without its CR LF (what came before a close)."""
    data = b""
    while b"\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n", 1)[0]


def status_of(answer):
    """The status code of an answer's bytes."""
    assert answer.startswith(b"HTTP/1.1 "), answer[:200]
    return int(answer[9:12])


def read_until(sock, marker, data=b""):
    """`data` and what the peer sends after it, up to and past the first
    `marker`; ConnectionError when the peer closes before it."""
    while marker not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError(f"closed before {marker!r}")
        data += chunk
    return data
