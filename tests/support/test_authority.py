"""A test certificate authority and a server certificate it signed, made with openssl."""

import os
import subprocess


def make_authority(folder, host):
    """Writes ca.pem (the authority) and server.pem/server.key (for the IP address `host`)
    into `folder`; returns (certificate, key) of the server."""

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, name) for name in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Test authority")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", f"/CN={host}")
    with open(ext, "w") as f:
        f.write(f"subjectAltName=IP:{host}\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", ext)
    return cert, key
