"""The page in headless Chromium, against kraum-headless: a battle's results,
a step and a clicked cell, a debugger command, a diagnostic at its line.

    python3 -m pytest web/tests/test_page.py --site build/web-site \
        --headless-program build/kraum-headless [--screenshots docs]

With --screenshots the page's pictures are written there and the frame rate
of a watched full-speed round is printed (a measurement, not a check)."""
import os
import shlex
import subprocess
import tempfile
import time

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

BROKEN = ";redcode-94\n;name Broken\n;assert 1\n        MOV.I  $0, $1\n        JMP    nowhere\n"


def wait_for(browser, condition, timeout=60):
    return WebDriverWait(browser, timeout, poll_frequency=0.05).until(lambda b: condition(b))


def status(browser):
    return browser.find_element(By.ID, "status").text


def open_page(browser, site_url):
    browser.get(site_url)
    wait_for(browser, lambda b: status(b).startswith("Ready"))


def load_sample(browser, editor, sample):
    box = browser.find_elements(By.CSS_SELECTOR, "#editors .editor")[editor]
    Select(box.find_element(By.CSS_SELECTOR, "select.sample")).select_by_value(sample)
    wait_for(browser, lambda b: box.find_element(By.CSS_SELECTOR, "input.name").get_attribute("value") == sample)


def set_field(browser, name, value):
    field = browser.find_element(By.CSS_SELECTOR, f"#settings [name={name}]")
    field.clear()
    field.send_keys(value)


def command_line(browser):
    text = browser.find_element(By.ID, "command-line").text
    assert text.startswith("kraum-headless ")
    return shlex.split(text)[1:]


def native(headless, site, args, stdin=""):
    """kraum-headless in the page's folder of samples, where the page's file names hold."""
    done = subprocess.run([headless, *args], cwd=os.path.join(site, "warriors"), input=stdin,
                          capture_output=True, text=True, env={**os.environ, "KRAUM_THREADS": "1"})
    return done.stdout


def wait_paused(browser):
    wait_for(browser, lambda b: status(b).startswith("Paused"))


def text_of(browser, element_id):
    return browser.find_element(By.ID, element_id).get_attribute("textContent")


def console_text(browser):
    return text_of(browser, "console-output")


def lines(text):
    return [line.rstrip() for line in text.splitlines()]


def type_command(browser, line):
    before = len(console_text(browser))
    browser.execute_script("window.kraumPage.prompts = 0")
    field = browser.find_element(By.ID, "console-input")
    field.send_keys(line, Keys.ENTER)
    wait_for(browser, lambda b: b.execute_script("return window.kraumPage.prompts") > 0)
    return console_text(browser)[before:]


def click_step(browser):
    browser.execute_script("window.kraumPage.prompts = 0")
    browser.find_element(By.ID, "step").click()
    wait_for(browser, lambda b: b.execute_script("return window.kraumPage.prompts") > 0)
    wait_paused(browser)


def click_cell(browser, address):
    canvas = browser.find_element(By.ID, "core")
    x, y = browser.execute_script("return window.kraumPage.cellOffset(arguments[0])", address)
    ActionChains(browser).move_to_element_with_offset(canvas, x, y).click().perform()
    wait_for(browser, lambda b: text_of(b, "cell-text").startswith(f"{address:05d}"))
    return text_of(browser, "cell-text")


@pytest.fixture()
def page(browser, site_url):
    open_page(browser, site_url)
    return browser


def test_ten_rounds_of_two_samples_give_the_results_of_kraum_headless(page, request, headless, screenshots):
    load_sample(page, 0, "scanner.red")
    load_sample(page, 1, "vampire.red")
    set_field(page, "rounds", "10")
    set_field(page, "fixed", "1234")
    page.find_element(By.ID, "run").click()
    wait_for(page, lambda b: status(b).startswith("Battle over"), timeout=120)
    shown = page.find_element(By.ID, "results-text").get_attribute("textContent")
    args = command_line(page)
    assert args[:2] == ["-r", "10"] and "-F" in args and args[-2:] == ["scanner.red", "vampire.red"]
    expected = native(headless, request.config.getoption("--site"), args)
    assert "Results:" in expected
    assert shown == expected
    rows = page.find_elements(By.CSS_SELECTOR, "#results-table tbody tr")
    cells = [[td.text for td in r.find_elements(By.TAG_NAME, "td")] for r in rows]
    scores = [line.rsplit(" ", 1)[1] for line in expected.splitlines() if " scores " in line]
    assert [c[0] for c in cells[:2]] == ["Lookout", "Fang"] and [c[2] for c in cells[:2]] == scores
    assert cells[2] == ["Results", expected.splitlines()[2].split(": ", 1)[1]]
    if screenshots:
        page.save_screenshot(os.path.join(screenshots, "screenshot-web-results.png"))


def test_a_step_and_a_clicked_cell_show_what_the_debugger_lists(page, request, headless, screenshots):
    load_sample(page, 0, "paper.red")
    load_sample(page, 1, "stone.red")
    set_field(page, "rounds", "2")
    set_field(page, "fixed", "300")
    page.execute_script("window.kraumPage.prompts = 0")
    page.find_element(By.ID, "step").click()  # the battle starts in the debugger
    wait_paused(page)
    for _ in range(7):
        click_step(page)
    args = command_line(page)
    # What kraum-headless lists at the same point: the paper's first copy
    # target and the stone's cell after 7 steps.
    expected = native(headless, request.config.getoption("--site"), args,
                      "step\n" * 7 + "list 1\nlist 303\nregisters\nquit\n")
    shown = click_cell(page, 1)
    assert shown and f"{shown}\n" in expected.replace("(cdb) ", "")
    assert "Paper Lantern" in page.find_element(By.ID, "cell-owner").text
    shown_stone = click_cell(page, 303)
    assert f"{shown_stone}\n" in expected.replace("(cdb) ", "")
    listing = [div.get_attribute("textContent") for div in page.find_elements(By.CSS_SELECTOR, "#listing div")]
    assert len(listing) == 13 and listing[6] == shown_stone
    assert "Pebble" in page.find_element(By.ID, "next-processes").text
    # The debugger's own registers command says the same as on the console.
    registers = type_command(page, "registers")
    native_registers = expected.split("(cdb) ")[-2]
    assert len(lines(native_registers)) > 3
    assert lines(registers)[1:] == lines(native_registers)
    assert "42" in type_command(page, "calc 6*7").splitlines()
    if screenshots:
        page.save_screenshot(os.path.join(screenshots, "screenshot-web-debugger.png"))


def test_a_source_with_an_error_shows_its_diagnostic_at_its_line(page, request, headless, screenshots):
    box = page.find_elements(By.CSS_SELECTOR, "#editors .editor")[1]
    area = box.find_element(By.TAG_NAME, "textarea")
    page.execute_script("arguments[0].value = arguments[1];"
                        "arguments[0].dispatchEvent(new Event('input'))", area, BROKEN)
    marked = wait_for(page, lambda b: box.find_elements(By.CSS_SELECTOR, ".gutter .line.error"))
    assert [m.text for m in marked] == ["5"]
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "broken.red"), "w", encoding="utf-8") as out:
            out.write(BROKEN)
        done = subprocess.run([headless, "-b", "broken.red", os.path.join(request.config.getoption("--site"),
                                                                          "warriors", "imp.red")],
                              cwd=folder, capture_output=True, text=True)
    assert done.returncode == 3
    diagnostic = box.find_element(By.CSS_SELECTOR, ".diagnostics li.error")
    assert diagnostic.get_attribute("data-line") == "5"
    assert diagnostic.text.splitlines()[0] in done.stderr
    assert "Undefined label or symbol" in marked[0].get_attribute("title")
    if screenshots:
        page.save_screenshot(os.path.join(screenshots, "screenshot-web-diagnostic.png"))


def test_watched_full_speed_round_frame_rate(page, screenshots):
    """With --screenshots only: the core view's frame rate through one full round."""
    if not screenshots:
        pytest.skip("a measurement; runs with --screenshots")
    load_sample(page, 0, "paper.red")
    load_sample(page, 1, "stone.red")
    set_field(page, "rounds", "1")
    set_field(page, "fixed", "2000")
    Select(page.find_element(By.CSS_SELECTOR, "#settings [name=detail]")).select_by_value("4")
    # A first battle warms the engine's code up (the browser compiles its hot
    # functions anew, in the background), as a second battle in the page finds it.
    page.find_element(By.ID, "run").click()
    wait_for(page, lambda b: status(b).startswith("Battle over"), timeout=300)
    for rounds in ("1", "100"):
        set_field(page, "rounds", rounds)
        page.find_element(By.ID, "run").click()
        if rounds == "100":
            time.sleep(0.5)
            page.save_screenshot(os.path.join(screenshots, "screenshot-web-battle.png"))
        wait_for(page, lambda b: status(b).startswith("Battle over"), timeout=300)
        paints = page.execute_script("return window.kraumPaints")
        frames = page.execute_script("return window.kraumPage.frames")
        took = page.execute_script("return window.kraumPage.battleMs")
        seconds = (paints[-1] - paints[0]) / 1000
        gaps = sorted(b - a for a, b in zip(paints, paints[1:])) or [0]
        rate = (len(paints) - 1) / seconds if seconds > 0 else float("nan")
        print(f"\nwatched, {rounds} round(s) at full speed in {took:.0f} ms: {len(paints)} paints ({frames} frames),"
              f" {rate:.1f} frames per second; gaps median {gaps[len(gaps) // 2]:.1f} ms, longest {gaps[-1]:.1f} ms")
    page.find_element(By.ID, "colour-blind").click()
    page.save_screenshot(os.path.join(screenshots, "screenshot-web-colour-blind.png"))


def test_a_share_link_brings_back_the_warriors_and_settings(page, site_url):
    load_sample(page, 0, "twin.red")
    set_field(page, "rounds", "7")
    set_field(page, "fixed", "key word")
    page.find_element(By.ID, "add-warrior").click()
    third = page.find_elements(By.CSS_SELECTOR, "#editors .editor textarea")[2]
    page.execute_script("arguments[0].value = arguments[1]", third, ";name Ünïcode ✓\n        JMP 0\n")
    page.find_element(By.ID, "share").click()
    link = page.find_element(By.ID, "share-link").get_attribute("value")
    assert link.startswith(site_url + "#")
    sources = [a.get_attribute("value") for a in page.find_elements(By.CSS_SELECTOR, "#editors textarea")]
    page.get("about:blank")
    page.get(link)
    wait_for(page, lambda b: status(b).startswith("Ready"))
    shown = [a.get_attribute("value") for a in page.find_elements(By.CSS_SELECTOR, "#editors textarea")]
    assert shown == sources and len(shown) == 3
    names = [n.get_attribute("value") for n in page.find_elements(By.CSS_SELECTOR, "#editors input.name")]
    assert names[0] == "twin.red"
    assert page.find_element(By.CSS_SELECTOR, "#settings [name=rounds]").get_attribute("value") == "7"
    assert page.find_element(By.CSS_SELECTOR, "#settings [name=fixed]").get_attribute("value") == "key word"
