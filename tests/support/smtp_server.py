#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the tests: a free port printed on stdout, every message received kept.

Usage: smtp_server.py [--after-data=stall | --after-data=refuse] FOLDER [USER PASSWORD]

Message n (1, 2, ...) is written to FOLDER as n.eml (the bytes received), n.json (the envelope and the decoded
headers, HTML body and attachments) and n-<i>.bin (attachment i, decoded). With USER and PASSWORD the server
requires that account (over the plain connection, which only a test on this computer uses).

A server that misbehaves once the message has been sent: with --after-data=stall it never answers the end of
the data (the connection stays open, silent); with --after-data=refuse it answers "554 5.7.1 Refused by the
test server: the attachment looks like spam". Either way nothing is kept.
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


REFUSAL = "554 5.7.1 Refused by the test server: the attachment looks like spam"


class Keeper:
    def __init__(self, folder, after_data=None):
        self.folder = folder
        self.count = 0
        self.after_data = after_data

    async def handle_DATA(self, server, session, envelope):
        if self.after_data == "stall":
            await asyncio.sleep(3600)
        if self.after_data == "refuse":
            return REFUSAL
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
    args = [a for a in sys.argv[1:] if not a.startswith("--after-data=")]
    modes = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--after-data=")]
    after_data = modes[-1] if modes else None
    if after_data not in (None, "stall", "refuse"):
        sys.exit("unknown --after-data mode: " + after_data)
    folder = args[0]
    # The plain connection with a password is what the test wants; the warnings about it are noise.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    account = (args[1], args[2]) if len(args) > 2 else None
    keeper = Keeper(folder, after_data)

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
