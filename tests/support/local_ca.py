"""A certificate authority of a test's own, made with openssl, and one
certificate it signs for a loopback address."""

import subprocess
from pathlib import Path


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=60)


class LocalCA:
    """In `folder`: ca.pem (give it as the CA file), and server.pem with
    server.key, a certificate for `address` (an IP address) signed by it."""

    def __init__(self, folder, address="127.0.0.1"):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        f = self.folder
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                 "-days", "2", "-subj", "/CN=Brindlet test CA", cwd=f)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                 "-subj", f"/CN={address}", cwd=f)
        (f / "san.ext").write_text(f"subjectAltName=IP:{address}\n")
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "server.pem", "-days", "2", "-extfile", "san.ext", cwd=f)
        self.ca_file = str(f / "ca.pem")
        self.cert_file = str(f / "server.pem")
        self.key_file = str(f / "server.key")

    def server_context(self):
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert_file, self.key_file)
        return context
