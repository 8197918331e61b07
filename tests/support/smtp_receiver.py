"""An SMTP server on loopback (aiosmtpd) that records every mail it takes:
plain, with STARTTLS, or TLS from the first byte, with or without AUTH."""

import email
import email.policy
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from support import clock
from support.ports import free_port


class Mail:
    def __init__(self, envelope, session, tls):
        self.mail_from = envelope.mail_from
        self.rcpt_tos = list(envelope.rcpt_tos)
        self.raw = envelope.content
        self.tls = tls
        self.login = session.auth_data.login.decode() if session.authenticated else None
        self.message = email.message_from_bytes(self.raw, policy=email.policy.default)

    def header_names(self):
        return [name.lower() for name in self.message.keys()]

    def subject(self):
        return str(self.message["subject"])

    def body(self):
        return self.message.get_content()


class SmtpReceiver:
    """`mode`: "plain", "starttls" (offered and required before MAIL) or
    "smtps". With `login` (user, password) the server requires AUTH with
    them. `tls` is a support.local_ca.LocalCA, needed but for "plain"."""

    def __init__(self, mode="plain", tls=None, login=None):
        self.mails = []
        self.lock = threading.Lock()
        receiver = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                with receiver.lock:
                    # A STARTTLS session has its TLS details; an SMTPS one is TLS from the start.
                    receiver.mails.append(Mail(envelope, session, mode == "smtps" or session.ssl is not None))
                return "250 OK"

        def authenticate(server, session, envelope, mechanism, auth_data):
            ok = login is not None and (auth_data.login.decode(), auth_data.password.decode()) == login
            return AuthResult(success=ok, handled=False, auth_data=auth_data)

        kwargs = {}
        if mode == "starttls":
            kwargs.update(tls_context=tls.server_context(), require_starttls=True)
        elif mode == "smtps":
            # aiosmtpd knows of STARTTLS only: its AUTH would wait for one (and
            # it warns of AUTH without TLS when a session starts).
            kwargs.update(ssl_context=tls.server_context(), auth_require_tls=False)
        if login is not None:
            kwargs.update(authenticator=authenticate, auth_required=True)
        self.port = free_port()
        self.controller = Controller(Handler(), hostname="127.0.0.1", port=self.port, **kwargs)
        self.controller.start()
        scheme = "smtps" if mode == "smtps" else "smtp"
        self.url = f"{scheme}://127.0.0.1:{self.port}"

    def received(self):
        with self.lock:
            return list(self.mails)

    def wait_mails(self, count, timeout):
        """The mails once there are `count` of them (or the timeout passed)."""
        clock.wait_for(lambda: len(self.received()) >= count, timeout)
        return self.received()

    def close(self):
        self.controller.stop()
