package com.brevinor.vyr.orvalume.pagetest;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.WebSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Comparator;
import java.util.Deque;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A headless Chromium of the machine's, driven over its debugging protocol on 127.0.0.1: one
 * page, with commands that each end within a bound or fail naming what did not answer. It
 * fetches nothing: every update, sync and background fetch is off, and it shows pages from
 * the disk.
 */
final class Chromium implements AutoCloseable {
    /** What any one command may take; a page that needs longer is broken. */
    static final long ANSWER_SECONDS = 20;
    /** The system property that names the browser; else "chromium" on the PATH. */
    static final String BROWSER_PROPERTY = "touchmgr.chromium";

    private static final Pattern LISTENING = Pattern.compile("DevTools listening on (ws://\\S+)");

    private final Process mProcess;
    private final Path mProfile;
    private final WebSocket mSocket;
    private final String mSession;
    private final AtomicInteger mNextId = new AtomicInteger(1);
    private final Map<Integer, CompletableFuture<Map<String, Object>>> mAnswers =
            new ConcurrentHashMap<>();
    private final Map<String, CompletableFuture<Map<String, Object>>> mEvents =
            new ConcurrentHashMap<>();
    // Every event of the methods asked for, in the order they came.
    private final Map<String, List<Map<String, Object>>> mCollected = new ConcurrentHashMap<>();
    // The browser's last lines on its standard error, for a failure's message.
    private final Deque<String> mLog;

    private Chromium(Process process, Path profile, String endpoint, Deque<String> log)
            throws Exception {
        mProcess = process;
        mProfile = profile;
        mLog = log;
        StringBuilder pending = new StringBuilder();
        mSocket = HttpClient.newHttpClient().newWebSocketBuilder()
                .buildAsync(URI.create(endpoint), new WebSocket.Listener() {
                    @Override
                    public CompletionStage<?> onText(WebSocket socket, CharSequence data,
                            boolean last) {
                        pending.append(data);
                        if (last) {
                            received(pending.toString());
                            pending.setLength(0);
                        }
                        socket.request(1);
                        return null;
                    }
                })
                .get(ANSWER_SECONDS, TimeUnit.SECONDS);
        Map<String, Object> target = browserCommand("Target.createTarget",
                Map.of("url", "about:blank"));
        Map<String, Object> attached = browserCommand("Target.attachToTarget",
                Map.of("targetId", target.get("targetId"), "flatten", true));
        mSession = (String) attached.get("sessionId");
        command("Page.enable", Map.of());
        command("Runtime.enable", Map.of());
    }

    /**
     * Starts the browser: the one that {@value #BROWSER_PROPERTY} names, else chromium on the
     * PATH; without its sandbox only when this process runs as root, where it refuses to
     * start with one.
     */
    static Chromium start() throws Exception {
        String browser = browser();
        Path profile = Files.createTempDirectory("touchmgr-chromium-");
        List<String> command = new ArrayList<>(List.of(browser, "--headless", "--disable-gpu",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--disable-default-apps",
                "--user-data-dir=" + profile, "--remote-debugging-address=127.0.0.1",
                "--remote-debugging-port=0"));
        if (runsAsRoot()) {
            command.add("--no-sandbox");
        }
        command.add("about:blank");
        Process process = new ProcessBuilder(command)
                .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        CompletableFuture<String> endpoint = new CompletableFuture<>();
        Deque<String> log = new ArrayDeque<>();
        Thread reader = new Thread(() -> readLog(process, endpoint, log), "chromium-log");
        reader.setDaemon(true);
        reader.start();
        try {
            String url;
            try {
                url = endpoint.get(ANSWER_SECONDS, TimeUnit.SECONDS);
            } catch (TimeoutException | ExecutionException e) {
                String lines;
                synchronized (log) {
                    lines = String.join("\n", log);
                }
                throw new AssertionError(browser + " did not offer its debugging endpoint within "
                        + ANSWER_SECONDS + " s; its last lines:\n" + lines, e);
            }
            return new Chromium(process, profile, url, log);
        } catch (Exception | Error e) {
            List<ProcessHandle> helpers = process.descendants().toList();
            process.destroyForcibly();
            helpers.forEach(ProcessHandle::destroyForcibly);
            process.waitFor(ANSWER_SECONDS, TimeUnit.SECONDS);
            deleteTree(profile);
            throw e;
        }
    }

    private static void readLog(Process process, CompletableFuture<String> endpoint,
            Deque<String> log) {
        try (BufferedReader in = new BufferedReader(
                new InputStreamReader(process.getErrorStream(), StandardCharsets.UTF_8))) {
            String line;
            while ((line = in.readLine()) != null) {
                synchronized (log) {
                    log.addLast(line);
                    if (log.size() > 40) {
                        log.removeFirst();
                    }
                }
                Matcher m = LISTENING.matcher(line);
                if (m.find()) {
                    endpoint.complete(m.group(1));
                }
            }
        } catch (IOException e) {
            endpoint.completeExceptionally(e);
        }
        endpoint.completeExceptionally(new IOException("the browser ended"));
    }

    private static String browser() {
        String named = System.getProperty(BROWSER_PROPERTY, "");
        if (!named.isEmpty()) {
            return named;
        }
        for (String dir : System.getenv().getOrDefault("PATH", "").split(File.pathSeparator)) {
            for (String name : new String[] {"chromium", "chromium-browser"}) {
                File file = new File(dir, name);
                if (file.canExecute()) {
                    return file.getPath();
                }
            }
        }
        throw new AssertionError("chromium is not on the PATH: install Debian's chromium"
                + " (scripts/packages.sh lists it), or name it with -D" + BROWSER_PROPERTY);
    }

    private static boolean runsAsRoot() {
        return new com.sun.security.auth.module.UnixSystem().getUid() == 0;
    }

    @SuppressWarnings("unchecked")
    private void received(String text) {
        Map<String, Object> message = (Map<String, Object>) Json.parse(text);
        Object id = message.get("id");
        if (id != null) {
            CompletableFuture<Map<String, Object>> answer =
                    mAnswers.remove(((Number) id).intValue());
            if (answer != null) {
                answer.complete(message);
            }
        } else if (message.get("method") != null) {
            CompletableFuture<Map<String, Object>> event = mEvents.get(message.get("method"));
            if (event != null) {
                event.complete(message);
            }
            List<Map<String, Object>> collected = mCollected.get(message.get("method"));
            if (collected != null) {
                collected.add((Map<String, Object>) message.get("params"));
            }
        }
    }

    private Map<String, Object> browserCommand(String method, Map<String, Object> params)
            throws Exception {
        return send(null, method, params);
    }

    /** Runs a command of the page's session and returns its result. */
    Map<String, Object> command(String method, Map<String, Object> params) throws Exception {
        return send(mSession, method, params);
    }

    @SuppressWarnings("unchecked")
    private Map<String, Object> send(String session, String method, Map<String, Object> params)
            throws Exception {
        int id = mNextId.getAndIncrement();
        Map<String, Object> message = new LinkedHashMap<>();
        message.put("id", id);
        message.put("method", method);
        message.put("params", params);
        if (session != null) {
            message.put("sessionId", session);
        }
        CompletableFuture<Map<String, Object>> answer = new CompletableFuture<>();
        mAnswers.put(id, answer);
        mSocket.sendText(Json.write(message), true).get(ANSWER_SECONDS, TimeUnit.SECONDS);
        Map<String, Object> reply;
        try {
            reply = answer.get(ANSWER_SECONDS, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            throw new AssertionError("the browser did not answer " + method + " within "
                    + ANSWER_SECONDS + " s" + (mProcess.isAlive() ? "" : " (it has ended)"));
        }
        if (reply.get("error") != null) {
            throw new AssertionError("the browser refused " + method + ": " + reply.get("error"));
        }
        return (Map<String, Object>) reply.get("result");
    }

    /**
     * Keeps every event of method from now on, for {@link #collected}; events that a command
     * causes have come when its answer comes.
     */
    void collect(String method) {
        mCollected.put(method, java.util.Collections.synchronizedList(new ArrayList<>()));
    }

    /** The parameters of each event of method since {@link #collect}, in order. */
    List<Map<String, Object>> collected(String method) {
        synchronized (mCollected.get(method)) {
            return new ArrayList<>(mCollected.get(method));
        }
    }

    /** Shows the file, at a fixed size, and waits for its load event. */
    void open(Path file, int width, int height) throws Exception {
        open(file.toUri().toString(), width, height);
    }

    /**
     * Shows the file with a fragment ({@code #t=1.5}) added to its address, loaded afresh:
     * from the same page, a new fragment alone would not load it again.
     */
    void open(Path file, String fragment, int width, int height) throws Exception {
        open("about:blank", width, height);
        open(file.toUri() + fragment, width, height);
    }

    private void open(String url, int width, int height) throws Exception {
        command("Emulation.setDeviceMetricsOverride", Map.of("width", width, "height", height,
                "deviceScaleFactor", 1, "mobile", false));
        CompletableFuture<Map<String, Object>> loaded = new CompletableFuture<>();
        mEvents.put("Page.loadEventFired", loaded);
        command("Page.navigate", Map.of("url", url));
        try {
            loaded.get(ANSWER_SECONDS, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            throw new AssertionError(url + " did not load within " + ANSWER_SECONDS + " s");
        } finally {
            mEvents.remove("Page.loadEventFired");
        }
    }

    /** Presses and lets go of a key that types nothing: "ArrowRight", "ArrowLeft". */
    void press(String key, int code) throws Exception {
        for (String type : new String[] {"rawKeyDown", "keyUp"}) {
            command("Input.dispatchKeyEvent", Map.of("type", type, "key", key, "code", key,
                    "windowsVirtualKeyCode", code, "nativeVirtualKeyCode", code));
        }
    }

    /**
     * The value of a JavaScript expression in the page, awaited if it is a promise.
     *
     * @throws AssertionError if it throws, naming the expression and what it threw
     */
    @SuppressWarnings("unchecked")
    Object evaluate(String expression) throws Exception {
        Map<String, Object> result = command("Runtime.evaluate", Map.of("expression", expression,
                "returnByValue", true, "awaitPromise", true));
        Object details = result.get("exceptionDetails");
        if (details != null) {
            Map<String, Object> d = (Map<String, Object>) details;
            Object exception = d.get("exception");
            String what = exception instanceof Map
                    ? String.valueOf(((Map<String, Object>) exception).get("description"))
                    : String.valueOf(d.get("text"));
            throw new AssertionError("the page threw for " + expression + ": " + what);
        }
        return ((Map<String, Object>) result.get("result")).get("value");
    }

    double number(String expression) throws Exception {
        Object value = evaluate(expression);
        if (!(value instanceof Number)) {
            throw new AssertionError(expression + " gave " + value + ", not a number");
        }
        return ((Number) value).doubleValue();
    }

    /** A left click at the page's point (x, y), in CSS pixels. */
    void click(double x, double y) throws Exception {
        for (String type : new String[] {"mousePressed", "mouseReleased"}) {
            command("Input.dispatchMouseEvent", Map.of("type", type, "x", x, "y", y,
                    "button", "left", "buttons", type.equals("mousePressed") ? 1 : 0,
                    "clickCount", 1));
        }
    }

    /** Presses and lets go of the space bar. */
    void pressSpace() throws Exception {
        command("Input.dispatchKeyEvent", Map.of("type", "keyDown", "key", " ", "code", "Space",
                "windowsVirtualKeyCode", 32, "nativeVirtualKeyCode", 32, "text", " "));
        command("Input.dispatchKeyEvent", Map.of("type", "keyUp", "key", " ", "code", "Space",
                "windowsVirtualKeyCode", 32, "nativeVirtualKeyCode", 32));
    }

    /** The page as a PNG. */
    byte[] screenshot() throws Exception {
        Map<String, Object> shot = command("Page.captureScreenshot", Map.of("format", "png"));
        return Base64.getDecoder().decode((String) shot.get("data"));
    }

    String log() {
        synchronized (mLog) {
            return String.join("\n", mLog);
        }
    }

    @Override
    public void close() throws Exception {
        try {
            mSocket.abort();
        } finally {
            List<ProcessHandle> helpers = mProcess.descendants().toList();
            mProcess.destroy();
            helpers.forEach(ProcessHandle::destroy);
            if (!mProcess.waitFor(ANSWER_SECONDS, TimeUnit.SECONDS)) {
                mProcess.destroyForcibly();
                mProcess.waitFor(ANSWER_SECONDS, TimeUnit.SECONDS);
            }
            deleteTree(mProfile);
        }
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (var paths = Files.walk(root)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.deleteIfExists(path);
            }
        }
    }
}
