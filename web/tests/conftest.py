"""Fixtures of the page's browser test: the page served from 127.0.0.1 by a
server the test starts and stops, and headless Chromium driven by Selenium."""
import functools
import http.server
import os
import shutil
import tempfile
import threading

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def pytest_addoption(parser):
    parser.addoption("--site", required=True, help="the page's folder (build/web-site or share/kraum/web)")
    parser.addoption("--headless-program", required=True, help="kraum-headless, to compare with")
    parser.addoption("--screenshots", default=None, help="folder for the page's screenshots")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".js": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


@pytest.fixture(scope="session")
def site_url(request):
    handler = functools.partial(QuietHandler, directory=request.config.getoption("--site"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}/index.html"
    server.shutdown()
    server.server_close()
    thread.join()


@pytest.fixture(scope="session")
def browser():
    profile = tempfile.mkdtemp(prefix="kraum-web-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--window-size=1700,1100"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(120)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture(scope="session")
def headless(request):
    return os.path.abspath(request.config.getoption("--headless-program"))


@pytest.fixture(scope="session")
def screenshots(request):
    return request.config.getoption("--screenshots")
