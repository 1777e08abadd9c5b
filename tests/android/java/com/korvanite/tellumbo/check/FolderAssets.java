package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboAssets;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;

/** A package's assets from a folder, counting what the game asks for. */
final class FolderAssets implements TellumboAssets {
    private final Path root;
    private final Map<String, Integer> hasCalls = new HashMap<>();
    private final Map<String, Integer> readCalls = new HashMap<>();

    FolderAssets(Path root) {
        this.root = root;
    }

    @Override
    public synchronized boolean has(String name) {
        hasCalls.merge(name, 1, Integer::sum);
        return Files.isRegularFile(root.resolve(name));
    }

    @Override
    public synchronized byte[] read(String name) {
        readCalls.merge(name, 1, Integer::sum);
        try {
            return Files.readAllBytes(root.resolve(name));
        } catch (IOException e) {
            return null;
        }
    }

    synchronized int calls() {
        int n = 0;
        for (int c : hasCalls.values()) {
            n += c;
        }
        for (int c : readCalls.values()) {
            n += c;
        }
        return n;
    }

    /** The most times one name was asked about. */
    synchronized int mostHasCallsForOneName() {
        int most = 0;
        for (int c : hasCalls.values()) {
            most = Math.max(most, c);
        }
        return most;
    }

    synchronized int readsOf(String name) {
        return readCalls.getOrDefault(name, 0);
    }
}
