"""A loopback SMTP server for the mail tests (aiosmtpd, Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a port the system picks and prints it on the first line of standard
output. Each accepted message is stored in the store folder as NNNN.json: the envelope's sender,
its recipients and the message's bytes (base64). Every AUTH attempt adds a line to auth.log there
(mechanism and whether the login matched), so a test can tell that no password was offered.

Options:
  --store DIR          where messages go (required)
  --security MODE      starttls (default), tls, none (no STARTTLS offered)
  --cert F --key F     the server's certificate and key (for starttls and tls)
  --user U --password P  the one login accepted (AUTH is offered only over TLS, except with none)
  --refuse ADDR        a recipient refused (may repeat)
  --refuse-wording W   "address" (default): 550 5.1.1 <ADDR>: Recipient address rejected;
                       "plain": a reply without the address
  --refuse-sender      every MAIL FROM is refused
  --data MODE          accept (default), drop (the connection is closed after the message
                       arrives, without a reply), stall (no reply for a minute), slow
                       (the message is accepted half a second after it arrives), late (the
                       message is stored at once, the reply accepting it follows --late seconds
                       later: a server that took the message but answers slowly)
  --late SECONDS       the wait of --data late (default 75)

The server ends when its standard input closes (the test process ended) or after ten minutes.
"""
import argparse
import asyncio
import base64
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

p = argparse.ArgumentParser()
p.add_argument("--store", required=True)
p.add_argument("--security", default="starttls")
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--user", default="")
p.add_argument("--password", default="")
p.add_argument("--refuse", action="append", default=[])
p.add_argument("--refuse-wording", default="address")
p.add_argument("--refuse-sender", action="store_true")
p.add_argument("--data", default="accept")
p.add_argument("--late", type=float, default=75.0)
args = p.parse_args()
os.makedirs(args.store, exist_ok=True)
refused = {a.lower() for a in args.refuse}
counter = [0]


def note_auth(line):
    with open(os.path.join(args.store, "auth.log"), "a") as f:
        f.write(line + "\n")


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if args.refuse_sender:
            return "553 5.7.1 <%s>: Sender address rejected: not owned by user" % address
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in refused:
            if args.refuse_wording == "plain":
                return "550 5.1.1 Mailbox unavailable"
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if args.data == "drop":
            server.transport.close()
            return "421 closing"
        if args.data == "stall":
            await asyncio.sleep(60)
            return "451 too late"
        if args.data == "slow":
            await asyncio.sleep(0.5)
        counter[0] += 1
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content or envelope.content).decode(),
        }
        path = os.path.join(args.store, "%04d.json" % counter[0])
        with open(path + ".part", "w") as f:
            json.dump(record, f)
        os.replace(path + ".part", path)
        if args.data == "late":
            await asyncio.sleep(args.late)
        return "250 2.0.0 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    note_auth("%s %s" % (mechanism, "ok" if ok else "refused"))
    return AuthResult(success=ok)


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


async def main():
    loop = asyncio.get_running_loop()
    kwargs = dict(authenticator=authenticator, hostname="smtp.test", decode_data=False)
    server_ssl = None
    if args.security == "starttls":
        kwargs.update(tls_context=tls_context(), require_starttls=False, auth_require_tls=True)
    elif args.security == "tls":
        server_ssl = tls_context()
        kwargs.update(auth_require_tls=False)
    else:
        kwargs.update(auth_require_tls=False)
    server = await loop.create_server(lambda: SMTP(Handler(), **kwargs), "127.0.0.1", 0, ssl=server_ssl)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


def watch():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch, daemon=True).start()
threading.Timer(600, lambda: os._exit(0)).start()
asyncio.run(main())
