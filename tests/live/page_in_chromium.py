#!/usr/bin/env python3
"""Drives Debian's chromium, headless, over its DevTools pipe (no outside
library): opens URL, then follows commands read line by line from stdin and
answers each with one line on stdout.

  text SECONDS NEEDLE      wait until the page's text holds NEEDLE:
                           "found MILLISECONDS" or "missing PAGE-TEXT"
  selector SECONDS CSS     wait until an element matches CSS: "found ..." or "missing"
  screenshot PATH          the page as PNG: "written"
  quit

Exits 77 when chromium is not installed."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, url, width, height):
        self.profile = tempfile.mkdtemp(prefix="vornel-chromium-")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # DevTools reads on fd 3 and writes on fd 4.
        def fds():
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)
        self.process = subprocess.Popen(
            [shutil.which("chromium"), "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--no-first-run", "--disable-extensions", "--disable-background-networking",
             "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height), "about:blank"],
            pass_fds=(3, 4, to_browser_read, from_browser_write), preexec_fn=fds,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        target = self.call("Target.createTarget", {"url": url})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def call(self, method, params, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    raise RuntimeError("chromium closed its DevTools pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, self.session)
        return result.get("result", {}).get("value")

    def wait(self, seconds, expression):
        start = time.monotonic()
        while True:
            if self.evaluate(expression):
                return "found %d" % ((time.monotonic() - start) * 1000)
            if time.monotonic() - start > seconds:
                return None
            time.sleep(0.05)

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    if shutil.which("chromium") is None:
        print("chromium is not installed", file=sys.stderr)
        return 77
    width, height = (int(n) for n in os.environ.get("PAGE_SIZE", "1200x1500").split("x"))
    browser = Browser(sys.argv[1], width, height)
    try:
        for line in sys.stdin:
            words = line.rstrip("\n").split(" ", 2)
            if words[0] == "quit":
                break
            if words[0] == "screenshot":
                shot = browser.call("Page.captureScreenshot", {"format": "png"}, browser.session)
                with open(words[1], "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
                answer = "written"
            elif words[0] == "text":
                answer = browser.wait(float(words[1]), "document.body && document.body.innerText.includes(%s)"
                                      % json.dumps(words[2]))
                if answer is None:
                    answer = "missing " + json.dumps(browser.evaluate("document.body ? document.body.innerText : ''"))
            elif words[0] == "selector":
                answer = browser.wait(float(words[1]), "document.querySelector(%s) !== null" % json.dumps(words[2]))
                answer = answer or "missing"
            else:
                answer = "unknown command " + words[0]
            print(answer, flush=True)
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
