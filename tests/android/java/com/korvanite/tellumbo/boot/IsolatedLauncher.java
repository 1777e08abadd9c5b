package com.korvanite.tellumbo.boot;

import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Arrays;

/**
 * Starts a program whose classes only a class loader of its own can see, as
 * an Android app's classes are: the system class loader, which a thread that
 * native code attached itself gets, knows nothing but this launcher.
 *
 * Arguments: the loader's jars (joined by ':'), the main class, its arguments.
 */
public final class IsolatedLauncher {
    public static void main(String[] args) throws Exception {
        String[] jars = args[0].split(":");
        URL[] urls = new URL[jars.length];
        for (int i = 0; i < jars.length; i++) {
            urls[i] = new File(jars[i]).toURI().toURL();
        }
        URLClassLoader loader = new URLClassLoader("tellumbo-app", urls,
                ClassLoader.getPlatformClassLoader());
        Thread.currentThread().setContextClassLoader(loader);
        Class<?> main = Class.forName(args[1], true, loader);
        Method entry = main.getMethod("main", String[].class);
        entry.invoke(null, (Object) Arrays.copyOfRange(args, 2, args.length));
    }

    private IsolatedLauncher() {}
}
