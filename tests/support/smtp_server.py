#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the tests: a free port printed on stdout, every message received kept.

Usage: smtp_server.py FOLDER [USER PASSWORD]

Message n (1, 2, ...) is written to FOLDER as n.eml (the bytes received), n.json (the envelope and the decoded
headers, HTML body and attachments) and n-<i>.bin (attachment i, decoded). With USER and PASSWORD the server
requires that account (over the plain connection, which only a test on this computer uses).
"""
import asyncio
import email
import email.policy
import json
import logging
import os
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Keeper:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        n = self.count
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "login": getattr(session, "vt_login", None),
            "from": str(msg.get("From", "")),
            "to": str(msg.get("To", "")),
            "cc": str(msg.get("Cc", "")),
            "subject": str(msg.get("Subject", "")),
            "content_type": msg.get_content_type(),
            "html": None,
            "attachments": [],
        }
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment":
                i = len(info["attachments"])
                name = "%d-%d.bin" % (n, i)
                self._write(name, part.get_payload(decode=True))
                info["attachments"].append({
                    "filename": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "file": name,
                })
            elif part.get_content_type() == "text/html" and info["html"] is None:
                info["html"] = part.get_content()
        self._write("%d.eml" % n, raw)
        # The summary last: a test that sees it finds everything else in place.
        self._write("%d.json" % n, json.dumps(info).encode())
        return "250 OK"

    def _write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)


def main():
    folder = sys.argv[1]
    # The plain connection with a password is what the test wants; the warnings about it are noise.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    account = (sys.argv[2], sys.argv[3]) if len(sys.argv) > 3 else None
    keeper = Keeper(folder)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = account is not None and (auth_data.login.decode(), auth_data.password.decode()) == account
        if ok:
            session.vt_login = account[0]
        return AuthResult(success=ok, handled=False)

    def factory():
        if account:
            return SMTP(keeper, authenticator=authenticator, auth_required=True, auth_require_tls=False)
        return SMTP(keeper)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    # Ends by itself after a while, so a test that dies never leaves it running for long.
    loop.run_until_complete(asyncio.sleep(120))
    server.close()


if __name__ == "__main__":
    main()
