"""A throw-away OAuth 2 authorization server for the tests of platform/oauth.

python3 authorization_server.py PORT FOLDER

FOLDER/mode.json (read at every request; may be missing) sets what the server does:
  authorize: "grant" | "deny" | "wrong_state"
  token:     "grant" | "invalid_grant" | "hang" | "raw"
  refresh:   "grant" | "invalid_grant" | "hang" | "raw"
  expires_in: lifetime of issued access tokens in seconds (default 3600)
  raw_status, raw_content_type, raw_body: the answer of the "raw" mode
Every request is appended to FOLDER/requests.jsonl as {"path", "params"} once it is read.
"""

import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlencode, urlsplit

HANG_SECONDS = 600


class State:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.codes = {}
        self.refresh_tokens = {}

    def mode(self):
        try:
            with open(os.path.join(self.folder, 'mode.json')) as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def record(self, path, params):
        with self.lock:
            with open(os.path.join(self.folder, 'requests.jsonl'), 'a') as f:
                f.write(json.dumps({'path': path, 'params': params}) + '\n')
                f.flush()


def s256(verifier):
    digest = hashlib.sha256(verifier.encode('ascii')).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b'=').decode('ascii')


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, content_type='application/json', headers=()):
        data = body if isinstance(body, bytes) else body.encode('utf-8')
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value))

    def do_GET(self):
        url = urlsplit(self.path)
        params = dict(parse_qsl(url.query, keep_blank_values=True))
        self.server.state.record(url.path, params)
        if url.path != '/authorize':
            return self.answer(404, 'no such page', 'text/plain')
        mode = self.server.state.mode().get('authorize', 'grant')
        redirect = params.get('redirect_uri', '')
        reply = {'state': params.get('state', '')}
        if mode == 'deny':
            reply['error'] = 'access_denied'
        else:
            code = secrets.token_urlsafe(16)
            with self.server.state.lock:
                self.server.state.codes[code] = params
            reply['code'] = code
            if mode == 'wrong_state':
                reply['state'] = 'not-' + reply['state']
        separator = '&' if '?' in redirect else '?'
        # The browser leaves this server for the redirect: a kept-alive connection made Qt's
        # client send the request again now and then.
        self.close_connection = True
        self.answer(302, '', 'text/plain', [('Location', redirect + separator + urlencode(reply)),
                                            ('Connection', 'close')])

    def do_POST(self):
        url = urlsplit(self.path)
        length = int(self.headers.get('Content-Length', '0'))
        params = dict(parse_qsl(self.rfile.read(length).decode('ascii'), keep_blank_values=True))
        state = self.server.state
        state.record(url.path, params)
        if url.path != '/token':
            return self.answer(404, 'no such page', 'text/plain')
        mode = state.mode()
        grant = params.get('grant_type')
        setting = mode.get('token' if grant == 'authorization_code' else 'refresh', 'grant')
        if setting == 'hang':
            time.sleep(HANG_SECONDS)
            return
        if setting == 'raw':
            return self.answer(mode.get('raw_status', 200), mode.get('raw_body', ''),
                               mode.get('raw_content_type', 'application/json'))
        if setting == 'invalid_grant':
            return self.answer_json(400, {'error': 'invalid_grant'})
        if grant == 'authorization_code':
            return self.code_grant(params, mode)
        if grant == 'refresh_token':
            return self.refresh_grant(params, mode)
        self.answer_json(400, {'error': 'unsupported_grant_type'})

    def code_grant(self, params, mode):
        state = self.server.state
        with state.lock:
            asked = state.codes.pop(params.get('code', ''), None)
        if (asked is None or asked.get('client_id') != params.get('client_id')
                or asked.get('redirect_uri') != params.get('redirect_uri')
                or asked.get('code_challenge_method') != 'S256'
                or 'code_verifier' not in params
                or s256(params['code_verifier']) != asked.get('code_challenge')):
            return self.answer_json(400, {'error': 'invalid_grant'})
        refresh = 'rt-' + secrets.token_urlsafe(24)
        with state.lock:
            state.refresh_tokens[refresh] = params['client_id']
        self.issue(mode, refresh)

    def refresh_grant(self, params, mode):
        state = self.server.state
        with state.lock:
            client = state.refresh_tokens.get(params.get('refresh_token', ''))
        if client is None or client != params.get('client_id'):
            return self.answer_json(400, {'error': 'invalid_grant'})
        self.issue(mode, None)

    def issue(self, mode, refresh):
        reply = {'access_token': 'at-' + secrets.token_urlsafe(24), 'token_type': 'Bearer',
                 'expires_in': mode.get('expires_in', 3600)}
        if refresh:
            reply['refresh_token'] = refresh
        self.answer_json(200, reply)


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    server = ThreadingHTTPServer(('127.0.0.1', port), Handler)
    server.daemon_threads = True
    server.state = State(folder)
    print('listening', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
